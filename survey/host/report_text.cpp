// report_text.cpp: the JSON text, dates, words and du -h sizes that Ostrel's documents share, written through the command line's gathered output.
#include "survey/host/report_text.h"

#include "dosapi/host_shared/command_line_text.h"

bool out_json_string(const char *text)
{
    bool exact = true;
    out_byte('"');
    const unsigned char *at = (const unsigned char *)text;
    while (*at) {
        unsigned char c = *at;
        // A run of printable ASCII goes out as it is.
        const unsigned char *plain = at;
        while (*plain >= 32 && *plain < 127 && *plain != '"' && *plain != '\\')
            plain++;
        if (plain > at) {
            out_bytes((const char *)at, (size_t)(plain - at));
            at = plain;
            continue;
        }
        if (c == '"' || c == '\\') {
            out_byte('\\');
            out_byte((char)c);
        } else if (c == '\n') {
            out_text("\\n");
        } else if (c == '\t') {
            out_text("\\t");
        } else if (c < 32 || c == 127) {
            out_hex_escape(c);
        } else if (c < 128) {
            out_byte((char)c);
        } else if (int length = host_utf8_length(at)) {
            for (int i = 0; i < length; i++)
                out_byte((char)at[i]);
            at += length;
            continue;
        } else {
            out_hex_escape(c);
            exact = false;
        }
        at++;
    }
    out_byte('"');
    return exact;
}

// A path that is not UTF-8 reads back as the text of other bytes, the same
// text as some other path may have: its exact bytes follow.
void out_json_path(const char *name, const char *path)
{
    out_byte('"');
    out_text(name);
    out_text("\": ");
    if (out_json_string(path))
        return;
    out_text(", \"");
    out_text(name);
    out_text("_bytes\": \"");
    for (const unsigned char *at = (const unsigned char *)path; *at; at++)
        out_hex_byte(*at);
    out_byte('"');
}

// Made whole here and then put out in one piece: most of them are 0.
void out_shown(const char *text, bool to_terminal)
{
    for (const unsigned char *at = (const unsigned char *)text; *at;) {
        int length = host_shown_length(at, to_terminal);
        if (length == 0)
            out_byte('?');
        else
            out_bytes((const char *)at, (size_t)length);
        at += length ? length : 1;
    }
}

void out_numbers(const uint64_t *values)
{
    char text[bucket_count * 22 + 2];
    size_t at = 0;
    text[at++] = '[';
    for (int16_t i = 0; i < bucket_count; i++) {
        if (i) {
            text[at++] = ',';
            text[at++] = ' ';
        }
        char digits[20];
        int count = 0;
        for (uint64_t value = values[i]; count == 0 || value; value /= 10)
            digits[count++] = (char)('0' + value % 10);
        while (count)
            text[at++] = digits[--count];
    }
    text[at++] = ']';
    out_bytes(text, at);
}

const char *drive_letter(uint16_t drive)
{
    static char letter[2];
    letter[0] = (char)('A' - 1 + drive);
    return letter;
}

void out_drive(uint16_t drive)
{
    out_text("\"drive\": ");
    out_json_string(drive_letter(drive));
}

void out_directory(uint16_t drive, const char *path, size_t depth)
{
    out_drive(drive);
    out_text(", ");
    out_json_path("path", path);
    out_text(", \"depth\": ");
    out_number(depth);
}

void out_ending(const age_bucket &row)
{
    // A file's own date may lie before the year 0, where statx allows it.
    int year = row.year + 1900;
    if (year < 0)
        out_byte('-');
    out_number((uint64_t)(year < 0 ? -year : year), 4);
    out_byte('-');
    out_number((uint64_t)row.month, 2);
    out_byte('-');
    out_number((uint64_t)row.day, 2);
}

// By host_file_clock.
struct clock_text {
    const char *heading, *help;
};
static const clock_text clock_texts[] = {{"last written", "of their last write"},
                                         {"last read", "they were last read"},
                                         {"status last changed", "their status last changed"}};
static_assert(sizeof clock_texts / sizeof *clock_texts == host_changed + 1, "words for every clock");

const char *clock_heading(host_file_clock clock)
{
    return clock_texts[clock].heading;
}

const char *clock_help(host_file_clock clock)
{
    return clock_texts[clock].help;
}

// du's rounding is upward at every step: a remainder past the tenths shown
// adds a tenth, past the units shown (10 and more) a unit, and 1,024 units
// so reached are 1.0 of the next power.
int human_size_text(uint64_t bytes, char *out)
{
    static const char suffixes[] = " KMGTPE";
    int power = 0;
    while (power < 6 && bytes >> (10 * power) >= 1024)
        power++;
    uint64_t unit = (uint64_t)1 << (10 * power), whole = bytes >> (10 * power), rest = bytes & (unit - 1);
    int tenths = -1;  // none shown
    if (power && whole < 10) {
        // No overflow: rest * 10 + unit stays below 11 * 2^60.
        tenths = (int)((rest * 10 + unit - 1) / unit);
        if (tenths == 10) {
            whole++;
            tenths = whole < 10 ? 0 : -1;
        }
    } else if (rest) {
        whole++;
        if (whole == 1024) {
            power++;
            whole = 1;
            tenths = 0;
        }
    }
    // Built from the right, then blanks up to the columns.
    int at = human_size_columns;
    out[at] = '\0';
    if (power)
        out[--at] = suffixes[power];
    if (tenths >= 0) {
        out[--at] = (char)('0' + tenths);
        out[--at] = '.';
    }
    do
        out[--at] = (char)('0' + whole % 10);
    while (whole /= 10);
    int width = human_size_columns - at;
    while (at)
        out[--at] = ' ';
    return width;
}
