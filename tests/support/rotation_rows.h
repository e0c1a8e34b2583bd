// rotation_rows.h: Wendok's table of ORVK.TDX files with the output and exit status each gives, for every backend.
#ifndef TESTS_SUPPORT_ROTATION_ROWS_H
#define TESTS_SUPPORT_ROTATION_ROWS_H

#include "tests/support/case_name.h"

#include <stdint.h>

#include <ostream>
#include <string>
#include <vector>

// An ORVK.TDX of `length` bytes holding the four fields; every other byte is
// filler that must not matter, and so is the rest of the name field after its NUL.
inline std::string rotation_file(const std::string &base_name, uint16_t set_count, uint16_t first_set_letter,
                          uint16_t rotation_counter, size_t length = 790)
{
    std::string bytes(790, '\xa5');
    auto put16 = [&](size_t offset, uint16_t value) {
        bytes[offset] = (char)(value & 0xff);
        bytes[offset + 1] = (char)(value >> 8);
    };
    put16(662, set_count);
    put16(664, first_set_letter);
    put16(676, rotation_counter);
    std::string name_field = base_name.substr(0, 50);
    if (name_field.size() < 50)
        name_field += '\0';
    bytes.replace(740, name_field.size(), name_field);
    bytes.resize(length, '\xa5');
    return bytes;
}

inline const std::string banner =
    "\nWENDOK, the Sorbane tape rotation report"
    "\nShows the tape set in use now and the next 14 to be rotated in. This"
    "\nversion of WENDOK.EXE will work with any version of Sorbane up to and including 2.0.";

// The report for the letter of the current set and those of the next 14.
inline std::string report(const std::string &base_name, char current, const std::string &next)
{
    std::string text = banner + "\n\nCurrently using tape set " + base_name + "_" + current + "\n" +
                       "\nThe next 14 tape sets to be rotated in will be:\n";
    for (char letter : next)
        text += base_name + "_" + letter + "\n";
    return text;
}

inline const std::string open_failed = banner + "\n\nUnable to open ORVK.TDX in the current directory!\n";
inline const std::string read_failed = banner + "\n\nError reading the ORVK.TDX file!\n";
inline const std::string no_rotation = banner + "\n\nORVK.TDX does not hold a valid tape rotation!\n";

// Standard output as the program writes it: each newline as CR LF.
inline std::string with_crlf(const std::string &text)
{
    std::string bytes;
    for (char c : text) {
        if (c == '\n')
            bytes += '\r';
        bytes += c;
    }
    return bytes;
}

enum entry_kind { a_file, a_directory, a_fifo };

struct working_entry {
    std::string name;
    entry_kind kind;
    std::string bytes;
};

struct report_row {
    std::string name;
    std::vector<working_entry> entries;
    std::string expected;  // newlines stand for CR LF
    int status;
    std::vector<std::string> arguments;
};

inline working_entry file(const std::string &bytes, const std::string &name = "ORVK.TDX")
{
    return {name, a_file, bytes};
}

inline const std::string fifty = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwx";

// Counter 12 has position 3 (set 3, B); 16 has position 5, beyond 4 sets, so set 1 (D).
inline const std::string srv1_at_12 = report("SRV1", 'B', "DCDDDCDBDCDADC");

// A base name holding ESC, BEL and DEL: on a terminal it could set the
// window title or worse, so there each such byte shows as "?".
inline const std::string crafted = "SRV\x1b]0;pwned\x07\x7f" "1";

// Rows that run on both backends.
inline const std::vector<report_row> rows = {
    {"control_bytes_of_the_name_unchanged_to_a_file", {file(rotation_file(crafted, 4, 4, 12))},
     report(crafted, 'B', "DCDDDCDBDCDADC"), 0, {}},
    {"srv1_counter_12", {file(rotation_file("SRV1", 4, 4, 12))}, srv1_at_12, 0, {}},
    {"srv1_counter_16", {file(rotation_file("SRV1", 4, 4, 16))}, report("SRV1", 'D', "DCDBDCDADCDBDC"), 0, {}},
    // Counter 256 has position 9, the last of nine sets; the file runs on past the block.
    {"nine_sets_z_down_to_r", {file(rotation_file("PAY", 9, 26, 255, 4096))},
     report("PAY", 'Z', "RZYZXZYZWZYZXZ"), 0, {}},
    {"last_set_takes_the_blank", {file(rotation_file("BK", 4, 3, 7))}, report("BK", 'C', " CBCACBCCCBCAC"), 0, {}},
    // 32767 + 1 is -32768, position 0, shown as set 1; -32767 has position 1.
    {"counter_32767_wraps", {file(rotation_file("SRV1", 4, 4, 32767))}, report("SRV1", 'D', "DDCDBDCDADCDBD"), 0, {}},
    {"counter_minus_1_to_0", {file(rotation_file("TWO", 2, 2, 0xffff))}, report("TWO", 'B', "BBABBBABBBABBB"), 0, {}},
    {"base_name_of_50_bytes_without_nul", {file(rotation_file(fifty, 1, 1, 0))}, report(fifty, 'A', std::string(14, 'A')),
     0, {}},
    {"lower_case_name", {file(rotation_file("SRV1", 4, 4, 12), "orvk.tdx")}, srv1_at_12, 0, {}},
    {"no_file", {}, open_failed, 1, {}},
    {"file_of_789_bytes", {file(rotation_file("SRV1", 4, 4, 12, 789))}, read_failed, 1, {}},
    {"file_of_100_bytes", {file(rotation_file("SRV1", 4, 4, 12, 100))}, read_failed, 1, {}},
    {"set_count_0", {file(rotation_file("SRV1", 0, 4, 12))}, no_rotation, 1, {}},
    {"set_count_10", {file(rotation_file("SRV1", 10, 26, 12))}, no_rotation, 1, {}},
    {"set_count_negative", {file(rotation_file("SRV1", 0xffff, 4, 12))}, no_rotation, 1, {}},
    {"first_letter_past_z", {file(rotation_file("SRV1", 4, 27, 12))}, no_rotation, 1, {}},
    {"first_letter_leaves_a_set_below_the_blank", {file(rotation_file("SRV1", 4, 2, 12))}, no_rotation, 1, {}},
};

#endif
