// backend.h: what the files of the Linux backend share with one another.
#ifndef DOSAPI_LINUX_BACKEND_H
#define DOSAPI_LINUX_BACKEND_H

#include "../dosapi.h"

#include <stddef.h>
#include <sys/types.h>

// drives.cpp: the directory of the current drive, opened, and its file
// system; false when the current drive is not a valid one.
bool current_drive_root(int *directory, dev_t *device);

// clock.cpp: the local date and time of a file's modification time, packed
// as a directory entry holds them.
void packed_local_time(int64_t seconds, packed_date *date, uint16_t *time);

// terminal.cpp: writes every byte, going on after short writes and signals;
// a write that fails ends the program: one line on standard error, exit 1.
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

// keys.cpp: the key a terminal's bytes begin with, decoded without waiting,
// so that any bytes can be tried on it directly. `used` is how many bytes
// the key takes, at most key_sequence_max; 0 for no bytes, and when the
// bytes may be the start of a longer sequence and `more_may_follow` (then the
// reader waits briefly for the rest, and asks again without it if none
// comes). `codes` are what read_key gives for them: one byte, 0 and a scan
// code, or nothing for a sequence DOS has no key for. A byte that no
// sequence can hold (a control byte other than ESC, DEL, a byte above 127)
// is always a key of its own.
enum { key_sequence_max = 32 };
struct key_decoding {
    size_t used;
    int count;
    uint8_t codes[2];
};
key_decoding decode_key(const uint8_t *bytes, size_t count, bool more_may_follow);

// console.cpp: brings the terminal up to date with the screen, cursor
// included, before the program waits for a key.
void console_settle(void);

#endif
