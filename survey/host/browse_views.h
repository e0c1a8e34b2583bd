// browse_views.h: the browser's other screens: a row's ages, the old files, the keys, and the note of a terminal too small.
#ifndef SURVEY_HOST_BROWSE_VIEWS_H
#define SURVEY_HOST_BROWSE_VIEWS_H

#include <stddef.h>

struct shown_row;

void draw_too_small(void);
// Whether the terminal is large enough to browse; its size read again.
bool fits(void);
void measure(void);
// Waits for a key, the screen drawn again by `draw` at each resize.
int view_key(void (*draw)(void));
// A move through a list of `count` rows, `height` of them shown: the
// position after it, or -1 when the key is no move.
long moved(int key, size_t at, size_t count, size_t height);
// The other screens, each until a key that leaves it.
void show_table(const shown_row &row);
void show_old_files(void);
void show_help(void);

#endif
