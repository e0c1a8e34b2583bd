// view.cpp: host_show_progress, host_clear_progress, host_view_possible, host_view_begin, host_view_end, host_view_size, host_view_key (host.h): a line of progress, and the terminal taken whole for a program's own full-screen view.
#include "dosapi/host.h"
#include "dosapi/linux/keys.h"
#include "dosapi/linux/terminal.h"

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// xterm's alternate screen (tmux, screen, the Linux console and every
// terminal emulator in use know it): the view draws there, and leaving it
// brings back what the shell showed, so the terminal is left as it was
// found. The cursor is hidden while the view shows.
static const char enter_view[] = "\033[?1049h\033[?25l";
static const char leave_view[] = "\033[?25h\033[?1049l";
static volatile sig_atomic_t viewing, stopped;

// From a signal handler too: one write, async-signal-safe.
static void leave(void)
{
    if (viewing && write(STDOUT_FILENO, leave_view, sizeof leave_view - 1) < 0)
        return;
}

// Ctrl-Z: the shell's screen back while we are stopped.
static void stop(void)
{
    leave();
    stopped = 1;
}

static const char clear_line[] = "\r\033[K";
static volatile sig_atomic_t progress_shown;

// From a signal handler too.
static void clear_progress(void)
{
    if (progress_shown && write(STDOUT_FILENO, clear_line, sizeof clear_line - 1) < 0)
        return;
}

void host_show_progress(const char *bytes, size_t count)
{
    if (!progress_shown) {
        terminal_watch_signals();
        terminal_on_leaving(clear_progress);
        progress_shown = 1;
    }
    write_all(STDOUT_FILENO, "\r", 1);
    write_all(STDOUT_FILENO, bytes, count);
    write_all(STDOUT_FILENO, clear_line + 1, sizeof clear_line - 2);
}

void host_clear_progress(void)
{
    clear_progress();
    progress_shown = 0;
    terminal_on_leaving(0);
}

bool host_view_possible(void)
{
    const char *type = getenv("TERM");
    return isatty(STDOUT_FILENO) && type && *type && strcmp(type, "dumb") != 0;
}

void host_view_end(void)
{
    if (!viewing)
        return;
    leave();
    viewing = 0;
    terminal_release_input();
}

void host_view_begin(void)
{
    terminal_take_input();
    terminal_watch_signals();
    terminal_on_leaving(leave);
    terminal_on_stop(stop);
    atexit(host_view_end);
    viewing = 1;
    write_all(STDOUT_FILENO, enter_view, sizeof enter_view - 1);
}

bool host_view_size(int *columns, int *rows)
{
    return terminal_size(columns, rows);
}

// After fg the view is drawn whole again, on its own screen.
int host_view_key(void)
{
    int key = view_key_or_signal();
    if (key == host_view_resized && stopped) {
        stopped = 0;
        write_all(STDOUT_FILENO, enter_view, sizeof enter_view - 1);
    }
    return key;
}
