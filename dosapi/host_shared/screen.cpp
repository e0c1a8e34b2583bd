// screen.cpp: the 80x25 teletype text screen, as the video BIOS keeps it.
#include "dosapi/host_shared/screen.h"

#include <string.h>

static char cells[screen_rows][screen_columns];
static bool row_changed[screen_rows];
static int cursor_row = 1;
static int cursor_column = 1;

static int clamp(int value, int low, int high)
{
    return value < low ? low : value > high ? high : value;
}

void screen_clear(void)
{
    memset(cells, ' ', sizeof cells);
    memset(row_changed, true, sizeof row_changed);
    cursor_row = 1;
    cursor_column = 1;
}

void screen_set_cursor(int16_t row, int16_t column)
{
    cursor_row = clamp(row, 1, screen_rows);
    cursor_column = clamp(column, 1, screen_columns);
}

static void line_feed(void)
{
    if (cursor_row < screen_rows) {
        cursor_row++;
        return;
    }
    memmove(cells[0], cells[1], sizeof cells - sizeof cells[0]);
    memset(cells[screen_rows - 1], ' ', screen_columns);
    memset(row_changed, true, sizeof row_changed);
}

void screen_teletype(const char *bytes, size_t count)
{
    for (size_t i = 0; i < count;) {
        char c = bytes[i];
        if (c == '\r') {
            cursor_column = 1;
            i++;
        } else if (c == '\n') {
            line_feed();
            i++;
        } else {
            // The bytes up to the next control byte that might be a CR or
            // LF, as many as the row has room for, go into the row at once.
            size_t room = (size_t)(screen_columns - cursor_column + 1), left = count - i;
            size_t limit = left < room ? left : room, run = 1;
            while (run < limit && (unsigned char)bytes[i + run] > '\r')
                run++;
            memcpy(&cells[cursor_row - 1][cursor_column - 1], bytes + i, run);
            row_changed[cursor_row - 1] = true;
            i += run;
            cursor_column += (int)run;
            // The BIOS moves to the next line as soon as the last column is
            // written, so text that reaches column 80 carries on at column 1.
            if (cursor_column > screen_columns) {
                cursor_column = 1;
                line_feed();
            }
        }
    }
}

// Cells never written since start-up hold 0 and read as blanks.
char screen_cell(int row, int column)
{
    char c = cells[row - 1][column - 1];
    return c ? c : ' ';
}

bool screen_take_row_change(int row)
{
    bool changed = row_changed[row - 1];
    row_changed[row - 1] = false;
    return changed;
}

int screen_cursor_row(void)
{
    return cursor_row;
}

int screen_cursor_column(void)
{
    return cursor_column;
}

void screen_row_text(int row, char *out)
{
    for (int column = 1; column <= screen_columns; column++)
        out[column - 1] = screen_cell(row, column);
    out[screen_columns] = '\0';
}
