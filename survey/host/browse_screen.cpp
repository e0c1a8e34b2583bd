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

// The length of the character `name` starts with as shown, and whether it
// shows as itself.
static int character_length(const unsigned char *name, bool *shown)
{
    if (*name < 32 || *name == 127) {
        *shown = false;
        return 1;
    }
    if (*name < 128) {
        *shown = true;
        return 1;
    }
    int length = host_utf8_length(name);
    *shown = length > 0;
    return length > 0 ? length : 1;
}

int name_cells(const char *name)
{
    int cells = 0;
    bool shown;
    for (const unsigned char *at = (const unsigned char *)name; *at; at += character_length(at, &shown))
        cells++;
    return cells;
}

void line_name(const char *name, int cells)
{
    int whole = name_cells(name);
    if (cells > line_room())
        cells = line_room();
    int shown_cells = whole <= cells ? whole : cells - 1;
    const unsigned char *at = (const unsigned char *)name;
    for (int i = 0; i < shown_cells; i++) {
        bool shown;
        int length = character_length(at, &shown);
        if (shown)
            line_put((const char *)at, (size_t)length, 1);
        else
            line_put("?", 1, 1);
        at += length;
    }
    if (whole > cells && cells > 0)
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

void line_show_in_place(void)
{
    frame_length = 0;
    frame_bytes("\r", 1);
    frame_bytes(line, line_length);
    frame_bytes("\033[K", 3);
    frame_show();
    line_start();
}

void line_clear_in_place(void)
{
    host_write(host_output, "\r\033[K", 4);
}
