// browse_screen.h: the browser's frames: each line built to the terminal's width from safe text, the whole frame sent in one write.
#ifndef SURVEY_HOST_BROWSE_SCREEN_H
#define SURVEY_HOST_BROWSE_SCREEN_H

#include <stddef.h>
#include <stdint.h>

// The line being built: text goes in up to the width, and no further.
void line_start(void);
// A line of `columns` of its own, outside any frame.
void line_alone(int columns);
// `text` as it is (the program's own words).
void line_text(const char *text);
// A name from outside, any bytes: each byte below 32, and 127, and each
// byte that is no part of valid UTF-8 shows as "?", so a name can neither
// break the line nor send the terminal commands. At most `cells` columns;
// one cut short ends in "~".
void line_name(const char *name, int cells);
// `text` right-aligned in `width` columns (a figure).
void line_right(const char *text, int width);
void line_blanks(int count);
// Blanks up to column `column` (0 the first).
void line_pad_to(int column);
// The columns the line has left.
int line_room(void);
// How many columns `name` takes as line_name shows it, whole.
int name_cells(const char *name);

// The frame: `columns` by `rows`, each row put in turn from 1, the line
// built so far padded to the width, in reverse video when `selected`.
void frame_start(int columns, int rows);
void frame_put_line(int row, bool selected);
void frame_show(void);
// The line built so far, `*length` bytes, good until the next line.
const char *line_built(size_t *length);

// A byte count as the report's figures read, in megabytes with three
// decimals, no blanks before it; signed when `sign`.
void figure_text(uint64_t bytes, char *out, size_t size);
void change_text(uint64_t now, uint64_t then, char *out, size_t size);
// A count in comma groups, "146,834".
void count_text(uint64_t count, char *out, size_t size);

#endif
