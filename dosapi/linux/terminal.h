// terminal.h: the one write path to standard output, a failed run's end, and the terminal's modes and signals.
#ifndef DOSAPI_LINUX_TERMINAL_H
#define DOSAPI_LINUX_TERMINAL_H

#include <stddef.h>

// Ends the run on a failure it cannot go on from: the files host_make_temporary
// made removed, the terminal's cursor below the report and its modes put
// back, "<program>: <what>: <the error's reason>" on standard error, exit
// status 1, and nothing more on standard output.
[[noreturn]] void fail_run(const char *what, int error);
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
// Readable once the terminal was resized or came back after a stop (-1
// until the signals are watched), so that a wait for a key can end then;
// the bytes that made it so taken out.
int terminal_wake_fd(void);
void terminal_wake_drain(void);
// Columns and rows of the terminal on standard output; false when unknown.
bool terminal_size(int *columns, int *rows);
// The painter's, once it starts: `leave` moves the terminal's cursor to
// the line below everything drawn, so that a failure's message and the
// shell's prompt come after the report. Called from a signal handler or a
// failure that ends the run, so async-signal-safe.
void terminal_on_leaving(void (*leave)(void));
// A full-screen view's: `stop` gives the shell its screen back at Ctrl-Z
// (the view repaints after fg). Async-signal-safe.
void terminal_on_stop(void (*stop)(void));

#endif
