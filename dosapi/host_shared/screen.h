// screen.h: the 80x25 teletype text screen the host backends draw from; real DOS has the video BIOS's own.
#ifndef DOSAPI_HOST_SHARED_SCREEN_H
#define DOSAPI_HOST_SHARED_SCREEN_H

#include <stddef.h>
#include <stdint.h>

enum { screen_rows = 25, screen_columns = 80 };

// Blanks every cell and homes the cursor.
void screen_clear(void);
// Cursor to row, column (from 1), clamped into the screen.
void screen_set_cursor(int16_t row, int16_t column);
// Teletype output: CR to column 1, LF down a row, other bytes drawn at the
// cursor; past column 80 the cursor wraps, past row 25 the screen scrolls.
void screen_teletype(const char *bytes, size_t count);

// The cell at row, column (from 1).
char screen_cell(int row, int column);
int screen_cursor_row(void);
int screen_cursor_column(void);
// True when a cell of the row may have changed since the last call for that
// row, so a painter need only look at those rows.
bool screen_take_row_change(int row);
// The 80 cells of a row as text, trailing blanks kept; `out` holds 81 bytes.
void screen_row_text(int row, char *out);

#endif
