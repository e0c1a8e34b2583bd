// keys_test.cpp: read_key on a terminal and on a pipe, and the decoder of a terminal's key sequences.
#include "dosapi/dosapi.h"
#include "dosapi/linux/keys.h"
#include "dosapi/linux/terminal.h"
#include "tests/support/case_name.h"
#include "tests/support/process.h"
#include "tests/support/terminal_pair.h"

#include <gtest/gtest.h>

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Bytes written at once, then how many codes read_key is asked for.
struct typed {
    std::string bytes;
    int reads;
};

struct key_case {
    const char *name;
    std::vector<typed> steps;
    const char *codes;  // every code read, in order, each followed by a blank
};

// Reads `reads` codes and appends them to `got` as text.
void read_codes(int reads, std::string &got)
{
    for (int i = 0; i < reads; i++)
        got += std::to_string(read_key()) + " ";
}

// The backend keeps its state for the life of a process (the modes it
// took, bytes read ahead), so every case runs in a child of its own, which
// tells the codes it read on standard error.
[[noreturn]] void type_on_a_terminal(const std::vector<typed> &steps)
{
    int terminal;
    int master = open_terminal_pair(80, 25, &terminal);
    if (master < 0)
        exit(2);
    dup2(terminal, STDIN_FILENO);
    terminal_take_input();  // raw before the first byte arrives, as when a person types
    std::string got;
    for (const typed &step : steps) {
        if (write(master, step.bytes.data(), step.bytes.size()) != (ssize_t)step.bytes.size())
            exit(2);
        read_codes(step.reads, got);
    }
    fprintf(stderr, "%s", got.c_str());
    exit(0);
}

class terminal_keys : public ::testing::TestWithParam<key_case> {};

TEST_P(terminal_keys, give_dos_codes)
{
    const key_case &c = GetParam();
    EXPECT_TRUE(exited_telling(run_in_child([&] { type_on_a_terminal(c.steps); }), std::string("^") + c.codes + "$"));
}

typed key(const std::string &bytes, int reads = 2)
{
    return typed{bytes, reads};
}

const std::vector<key_case> key_cases = {
    key_case{"up_csi", {key("\x1b[A")}, "0 72 "}, key_case{"down_csi", {key("\x1b[B")}, "0 80 "},
    key_case{"right_csi", {key("\x1b[C")}, "0 77 "}, key_case{"left_csi", {key("\x1b[D")}, "0 75 "},
    key_case{"up_ss3", {key("\x1bOA")}, "0 72 "}, key_case{"left_ss3", {key("\x1bOD")}, "0 75 "},
    key_case{"home_csi", {key("\x1b[H")}, "0 71 "}, key_case{"home_ss3", {key("\x1bOH")}, "0 71 "},
    key_case{"home_tilde", {key("\x1b[1~")}, "0 71 "}, key_case{"home_rxvt", {key("\x1b[7~")}, "0 71 "},
    key_case{"end_csi", {key("\x1b[F")}, "0 79 "}, key_case{"end_tilde", {key("\x1b[4~")}, "0 79 "},
    key_case{"end_rxvt", {key("\x1b[8~")}, "0 79 "}, key_case{"insert", {key("\x1b[2~")}, "0 82 "},
    key_case{"delete", {key("\x1b[3~")}, "0 83 "}, key_case{"page_up", {key("\x1b[5~")}, "0 73 "},
    key_case{"page_down", {key("\x1b[6~")}, "0 81 "}, key_case{"f1_ss3", {key("\x1bOP")}, "0 59 "},
    key_case{"f4_ss3", {key("\x1bOS")}, "0 62 "}, key_case{"f1_tilde", {key("\x1b[11~")}, "0 59 "},
    key_case{"f5_tilde", {key("\x1b[15~")}, "0 63 "}, key_case{"f6_tilde", {key("\x1b[17~")}, "0 64 "},
    key_case{"f7_tilde", {key("\x1b[18~")}, "0 65 "}, key_case{"f10_tilde", {key("\x1b[21~")}, "0 68 "},
    key_case{"f11_tilde", {key("\x1b[23~")}, "0 133 "}, key_case{"f12_tilde", {key("\x1b[24~")}, "0 134 "},
    key_case{"f1_linux_console", {key("\x1b[[A")}, "0 59 "},
    key_case{"f5_linux_console", {key("\x1b[[E")}, "0 63 "},
    key_case{"control_up_modifier_stripped", {key("\x1b[1;5A")}, "0 72 "},
    key_case{"shift_delete_modifier_stripped", {key("\x1b[3;2~")}, "0 83 "},
    key_case{"shift_f2_modifier_stripped", {key("\x1b[1;2Q")}, "0 60 "},
    key_case{"unknown_sequence_consumed_whole", {key("\x1b[99~c", 1)}, "99 "},
    key_case{"unknown_final_byte_consumed_whole", {key("\x1b[1;5Zc", 1)}, "99 "},
    key_case{"several_keys_in_one_read", {key("a\x1b[Bb\r", 5)}, "97 0 80 98 13 "},
    key_case{"lone_escape", {key("\x1b", 1)}, "27 "},
    key_case{"lone_escape_then_a_later_key", {key("\x1b", 1), key("c", 1)}, "27 99 "},
    key_case{"escape_before_a_sequence", {key("\x1b\x1b[A", 3)}, "27 0 72 "},
    key_case{"escape_and_a_letter_at_once", {key("\x1b" "d", 2)}, "27 100 "},
    key_case{"high_byte_passes_through", {key("\xc4", 1)}, "196 "},
    key_case{"enter_breaks_off_a_sequence_and_counts", {key("\x1b[1\rcc", 2)}, "13 99 "},
    key_case{"enter_breaks_off_an_ss3_key_and_counts", {key("\x1bO\rcc", 2)}, "13 99 "},
    key_case{"high_byte_breaks_off_a_sequence_and_counts", {key("\x1b[\xc4" "cc", 2)}, "196 99 "},
    key_case{"escape_breaks_off_a_sequence_and_starts_one", {key("\x1b[1\x1b[A", 2)}, "0 72 "}};

INSTANTIATE_TEST_SUITE_P(sequences, terminal_keys, ::testing::ValuesIn(key_cases), case_name());

// The same steps given to the decoder directly, as the reader gives them:
// each step's bytes are all there is until its codes have been read.
std::string decode_steps(const std::vector<typed> &steps)
{
    std::string got;
    std::vector<uint8_t> waiting;
    int scan_code = -1;
    for (const typed &step : steps) {
        waiting.insert(waiting.end(), step.bytes.begin(), step.bytes.end());
        for (int read = 0; read < step.reads; read++) {
            key_decoding key = {0, 0, {0, 0}};
            if (scan_code >= 0) {
                key = key_decoding{0, 1, {(uint8_t)scan_code, 0}};
                scan_code = -1;
            }
            while (key.count == 0 && !waiting.empty()) {
                key = decode_key(waiting.data(), waiting.size(), false);
                waiting.erase(waiting.begin(), waiting.begin() + (ptrdiff_t)key.used);
            }
            if (key.count == 0)
                return got + "(a read with nothing typed)";
            if (key.count == 2)
                scan_code = key.codes[1];
            got += std::to_string(key.codes[0]) + " ";
        }
    }
    return got;
}

class decoded_keys : public ::testing::TestWithParam<key_case> {};

TEST_P(decoded_keys, give_dos_codes)
{
    EXPECT_EQ(decode_steps(GetParam().steps), GetParam().codes);
}

INSTANTIATE_TEST_SUITE_P(sequences, decoded_keys, ::testing::ValuesIn(key_cases), case_name());

[[noreturn]] void type_into_a_pipe(const std::string &bytes, int reads)
{
    int ends[2];
    if (pipe(ends) != 0 || write(ends[1], bytes.data(), bytes.size()) != (ssize_t)bytes.size())
        exit(2);
    close(ends[1]);
    dup2(ends[0], STDIN_FILENO);
    std::string got;
    read_codes(reads, got);
    fprintf(stderr, "%s", got.c_str());
    exit(0);
}

TEST(piped_keys, are_the_bytes_and_escape_once_the_input_ends)
{
    EXPECT_TRUE(exited_telling(run_in_child([&] { type_into_a_pipe(std::string("\x1b[A\0Hc", 6), 9); }),
                               "^27 91 65 0 72 99 27 27 27 $"));
}

// keys_ended before the first read and after each: 0 while keys are left, 1
// once none is, before a read meets the end, as DOS tells a redirected file's end.
[[noreturn]] void tell_keys_ended(const std::string &bytes, int reads)
{
    int ends[2];
    if (pipe(ends) != 0 || write(ends[1], bytes.data(), bytes.size()) != (ssize_t)bytes.size())
        exit(2);
    close(ends[1]);
    dup2(ends[0], STDIN_FILENO);
    std::string told = std::to_string(keys_ended());
    for (int i = 0; i < reads; i++) {
        read_key();
        told += std::to_string(keys_ended());
    }
    fprintf(stderr, "%s", told.c_str());
    exit(0);
}

TEST(piped_keys, have_ended_once_none_is_left)
{
    EXPECT_TRUE(exited_telling(run_in_child([&] { tell_keys_ended("ab", 4); }), "^00111$"));
    EXPECT_TRUE(exited_telling(run_in_child([&] { tell_keys_ended("", 1); }), "^11$"));
}

}  // namespace
