// terminal.h: what the terminal's files share: the one write path, a failed run's end, the modes and signals, keys and painting.
#ifndef DOSAPI_LINUX_TERMINAL_H
#define DOSAPI_LINUX_TERMINAL_H

#include <stddef.h>
#include <stdint.h>

// terminal.cpp: ends the run on a failure it cannot go on from: the file
// host_make_temporary made removed, the terminal's cursor below the report
// and its modes put back, "<program>: <what>: <the error's reason>" on
// standard error, exit status 1, and nothing more on standard output.
[[noreturn]] void fail_run(const char *what, int error);
// The name the program gave (host_name_program), which each message begins with.
const char *program_name(void);
// Writes every byte, going on after short writes, signals and a full
// non-blocking output; a write that fails is fail_run's "write error".
void write_all(int fd, const char *bytes, size_t count);
// The terminal's modes put back now (raw mode is taken again by the next
// terminal_take_input only if it was never taken).
void terminal_release_input(void);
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

// keys.cpp, for the walk's memory and search: memory ran out in the current
// drive's walk, which then ends at the out-of-memory pause, so keys the
// program gives are kept from that pause's read, and the drive is noted for
// host_short_of_memory. It is the keys' state, so it lives here.
void note_memory_ran_out(void);
// keys.cpp: a key was read from standard input that is no terminal (a
// pipe or a file), so nobody is at the screen to read what it says.
bool keys_piped(void);

// console.cpp: brings the terminal up to date with the screen, cursor
// included, before the program waits for a key.
void console_settle(void);
// From a signal handler or a failure that ends the run: the terminal's
// cursor moved to the line below everything drawn, so that the message and
// the shell's prompt come after the report. Async-signal-safe.
void console_leave_report(void);

#endif
