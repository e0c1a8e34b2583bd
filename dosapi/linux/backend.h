// backend.h: what the files of the Linux backend share with one another.
#ifndef DOSAPI_LINUX_BACKEND_H
#define DOSAPI_LINUX_BACKEND_H

#include "../dosapi.h"

#include <stddef.h>
#include <sys/types.h>

// drives.cpp: the current drive, the real path of its directory and the
// mount points below that (relative paths, each ending in NUL, the list
// ending in an empty one); 0 when the current drive is not a valid one.
uint16_t current_drive_root(const char **root, const char **mount_points);

// clock.cpp: the local date and time of a file's modification time, packed
// as a directory entry holds them.
void packed_local_time(int64_t seconds, packed_date *date, uint16_t *time);

// terminal.cpp: writes every byte, going on after short writes and signals.
void write_all(int fd, const char *bytes, size_t count);
// Standard input a terminal: raw mode without echo from the first call on,
// and the modes put back at exit and on every signal that ends or stops us.
void terminal_take_input(void);
// Resize and continue-after-stop signals are noted for the next repaint.
void terminal_watch_signals(void);
// True once after the terminal was resized or came back after a stop.
bool terminal_repaint_wanted(void);
// Columns and rows of the terminal on standard output; false when unknown.
bool terminal_size(int *columns, int *rows);

// console.cpp: brings the terminal up to date with the screen, cursor
// included, before the program waits for a key.
void console_settle(void);

#endif
