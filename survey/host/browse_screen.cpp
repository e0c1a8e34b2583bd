// browse_screen.cpp: the browser's lines and frames: text and names fitted to the terminal's columns, and each frame sent whole.
#include "survey/host/browse_screen.h"

#include "survey/age_buckets.h"

#include "dosapi/host.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// A line is at most a wide terminal's columns, each at most 4 bytes.
enum { line_columns_most = 1024 };
static char line[line_columns_most * 4 + 1];
static size_t line_length;
static int line_cells, line_width;

static char *frame;
static size_t frame_length, frame_capacity;
static int frame_columns;

void line_start(void)
{
    line_length = 0;
    line_cells = 0;
}

void line_alone(int columns)
{
    line_width = columns < line_columns_most ? columns : line_columns_most;
    line_start();
}

int line_room(void)
{
    return line_width - line_cells;
}

static void line_put(const char *bytes, size_t count, int cells)
{
    memcpy(line + line_length, bytes, count);
    line_length += count;
    line_cells += cells;
}

void line_text(const char *text)
{
    for (; *text && line_cells < line_width; text++)
        line_put(text, 1, 1);
}

void line_blanks(int count)
{
    for (int i = 0; i < count && line_cells < line_width; i++)
        line_put(" ", 1, 1);
}

void line_pad_to(int column)
{
    line_blanks(column - line_cells);
}

void line_right(const char *text, int width)
{
    int length = (int)strlen(text);
    line_blanks(width - length);
    line_text(text);
}

// The characters a terminal shows two columns wide (East Asian wide and
// full-width forms, emoji): a name counted narrower than it shows would
// push the line past the terminal's edge. Where in doubt a range is wide:
// a line counted wider than it shows is only shorter.
struct character_range {
    uint32_t first, last;
};
static const character_range wide_characters[] = {
    {0x1100, 0x115f},   {0x231a, 0x231b},   {0x2329, 0x232a},   {0x23e9, 0x23fa},   {0x25fd, 0x25fe},
    {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267f, 0x267f},   {0x2693, 0x2693},   {0x26a1, 0x26a1},
    {0x26aa, 0x26ab},   {0x26bd, 0x26be},   {0x26c4, 0x26c5},   {0x26ce, 0x26ce},   {0x26d4, 0x26d4},
    {0x26ea, 0x26ea},   {0x26f2, 0x26fd},   {0x2705, 0x2705},   {0x270a, 0x270b},   {0x2728, 0x2728},
    {0x274c, 0x274e},   {0x2753, 0x2757},   {0x2795, 0x2797},   {0x27b0, 0x27b0},   {0x27bf, 0x27bf},
    {0x2b1b, 0x2b1c},   {0x2b50, 0x2b55},   {0x2e80, 0x303e},   {0x3041, 0xa4cf},   {0xa960, 0xa97f},
    {0xac00, 0xd7a3},   {0xf900, 0xfaff},   {0xfe10, 0xfe19},   {0xfe30, 0xfe6f},   {0xff00, 0xff60},
    {0xffe0, 0xffe6},   {0x16fe0, 0x16fe4}, {0x17000, 0x18aff}, {0x1b000, 0x1b2ff}, {0x1f004, 0x1f004},
    {0x1f0cf, 0x1f0cf}, {0x1f18e, 0x1f18e}, {0x1f191, 0x1f19a}, {0x1f200, 0x1f251}, {0x1f300, 0x1f64f},
    {0x1f680, 0x1f6ff}, {0x1f7e0, 0x1f7eb}, {0x1f90c, 0x1f9ff}, {0x1fa70, 0x1faff}, {0x20000, 0x3fffd},
};
// And those it shows in none, on the character before them.
static const character_range joining_characters[] = {
    {0x0300, 0x036f}, {0x1ab0, 0x1aff}, {0x1dc0, 0x1dff}, {0x200b, 0x200f},
    {0x20d0, 0x20ff}, {0xfe00, 0xfe0f}, {0xfe20, 0xfe2f},
};

static bool in_ranges(uint32_t code, const character_range *ranges, size_t count)
{
    for (size_t i = 0; i < count; i++)
        if (code >= ranges[i].first && code <= ranges[i].last)
            return true;
    return false;
}

// The character a name starts with: its bytes, and the columns it takes
// shown as itself, or -1 when it shows as "?": a control byte (C1's too,
// which some terminals take for commands), or a byte of no valid UTF-8.
static int character_at(const unsigned char *name, int *cells)
{
    if (*name < 32 || *name == 127) {
        *cells = -1;
        return 1;
    }
    if (*name < 128) {
        *cells = 1;
        return 1;
    }
    int length = host_utf8_length(name);
    if (length == 0) {
        *cells = -1;
        return 1;
    }
    uint32_t code = name[0] & (0x7f >> length);
    for (int i = 1; i < length; i++)
        code = code << 6 | (name[i] & 0x3f);
    if (code < 0xa0)
        *cells = -1;
    else if (in_ranges(code, wide_characters, sizeof wide_characters / sizeof *wide_characters))
        *cells = 2;
    else if (in_ranges(code, joining_characters, sizeof joining_characters / sizeof *joining_characters))
        *cells = 0;
    else
        *cells = 1;
    return length;
}

int name_cells(const char *name)
{
    int total = 0;
    for (const unsigned char *at = (const unsigned char *)name; *at;) {
        int cells;
        at += character_at(at, &cells);
        total += cells < 0 ? 1 : cells;
    }
    return total;
}

void line_name(const char *name, int cells)
{
    if (cells > line_room())
        cells = line_room();
    bool cut = name_cells(name) > cells;
    // Room for the "~" that says it was cut.
    int room = cut ? cells - 1 : cells, used = 0;
    for (const unsigned char *at = (const unsigned char *)name; *at;) {
        int shown;
        int length = character_at(at, &shown);
        if (used + (shown < 0 ? 1 : shown) > room)
            break;
        if (shown < 0)
            line_put("?", 1, 1);
        else
            line_put((const char *)at, (size_t)length, shown);
        used += shown < 0 ? 1 : shown;
        at += length;
    }
    if (cut && cells > 0)
        line_put("~", 1, 1);
}

static void frame_bytes(const char *bytes, size_t count)
{
    if (frame_length + count > frame_capacity) {
        size_t capacity = (frame_length + count) * 2;
        char *grown = (char *)realloc(frame, capacity);
        if (!grown)
            return;  // a frame short of its end: the next repaint sends it whole
        frame = grown;
        frame_capacity = capacity;
    }
    memcpy(frame + frame_length, bytes, count);
    frame_length += count;
}

void frame_start(int columns, int rows)
{
    (void)rows;
    frame_length = 0;
    frame_columns = columns < line_columns_most ? columns : line_columns_most;
    line_width = frame_columns;
    frame_bytes("\033[H", 3);
    line_start();
}

// Each line is written whole, to the last column, and never past it: a
// terminal wraps a line that fills its last column only at the next
// character, which the cursor's move takes in its place.
void frame_put_line(int row, bool selected)
{
    char move[24];
    int length = snprintf(move, sizeof move, "\033[%d;1H", row);
    frame_bytes(move, (size_t)length);
    if (selected)
        frame_bytes("\033[7m", 4);
    line_blanks(line_room());
    frame_bytes(line, line_length);
    if (selected)
        frame_bytes("\033[m", 3);
    line_start();
}

void frame_show(void)
{
    host_write(host_output, frame, frame_length);
}

void figure_text(uint64_t bytes, char *out, size_t size)
{
    char figure[figure_columns + 1];
    megabytes_text(bytes, figure);
    const char *start = figure;
    while (*start == ' ')
        start++;
    snprintf(out, size, "%s", start);
}

void change_text(uint64_t now, uint64_t then, char *out, size_t size)
{
    char figure[figure_columns + 8];
    if (now >= then) {
        figure_text(now - then, figure, sizeof figure);
        snprintf(out, size, "+%s", figure);
    } else {
        figure_text(then - now, figure, sizeof figure);
        snprintf(out, size, "-%s", figure);
    }
}

const char *line_built(size_t *length)
{
    *length = line_length;
    return line;
}

void count_text(uint64_t count, char *out, size_t size)
{
    char digits[32], grouped[48];
    int length = snprintf(digits, sizeof digits, "%llu", (unsigned long long)count), at = 0;
    for (int i = 0; i < length; i++) {
        if (i && (length - i) % 3 == 0)
            grouped[at++] = ',';
        grouped[at++] = digits[i];
    }
    grouped[at] = '\0';
    snprintf(out, size, "%s", grouped);
}
