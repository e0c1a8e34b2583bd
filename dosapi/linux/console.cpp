// console.cpp: clear_screen, set_cursor, the writer's console hooks (dosapi.h), host_report_unshown, host_end_report (host.h): standard output as a plain stream, until the first screen call starts the 80x25 screen and its painting.
#include "dosapi/linux/console.h"

#include "dosapi/dosapi.h"
#include "dosapi/host.h"
#include "dosapi/host_shared/screen.h"
#include "dosapi/linux/terminal.h"
#include "dosapi/shared/console_hooks.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

// A program that only writes lines (Wendok) never clears the screen or moves
// the cursor, so its bytes go to standard output unchanged. The first screen
// call turns the console into the 80x25 screen: painted on the terminal, or
// kept and written out as text at exit when standard output is no terminal
// (or one that cannot place the cursor).
// A report for a script (--json) is kept on the screen model only, and a
// report ended before exit is done with.
enum session_kind { session_stream, session_terminal, session_text, session_unshown, session_ended };
static session_kind session = session_stream;
static bool report_unshown;

// The smallest terminal the report fits: row 24 is never written by either
// program, so on a terminal of 24 rows (the default of most) rows 1-23 show
// in place and row 25 on its last row.
enum { least_rows = 24 };

// What the terminal shows, so that a paint sends only the cells that changed,
// by screen row; shown_row and shown_column are the terminal's cursor, and a
// shown_column of 0 means it is somewhere we do not know.
static char shown[screen_rows][screen_columns];
static int shown_row, shown_column;
// The terminal shows something other than the screen (nothing yet, the
// shell after Ctrl-Z, the note that it is too small): clear and send all.
static bool repaint_owed = true;
static int terminal_columns = screen_columns, terminal_rows = screen_rows;
static bool too_small_noted;

static char paint_buffer[16384];
static size_t paint_count;

static void paint_flush(void)
{
    write_all(STDOUT_FILENO, paint_buffer, paint_count);
    paint_count = 0;
}

static void paint_bytes(const char *bytes, size_t count)
{
    if (paint_count + count > sizeof paint_buffer)
        paint_flush();
    memcpy(paint_buffer + paint_count, bytes, count);
    paint_count += count;
}

static void paint_move(int row, int column)
{
    if (row == shown_row && column == shown_column)
        return;
    char move[24];
    int length = snprintf(move, sizeof move, "\033[%d;%dH", row, column);
    paint_bytes(move, (size_t)length);
    shown_row = row;
    shown_column = column;
}

// The terminal's row for a row of the screen; 0 for row 24 on 24 rows.
static int terminal_row(int row)
{
    if (terminal_rows >= screen_rows || row < least_rows)
        return row;
    return row == screen_rows ? least_rows : 0;
}

// Where the shell's prompt may go after the run: the terminal's row below
// the last one that shows anything, and never above the program's cursor;
// past the terminal's last row, a line feed there scrolls one up.
static int leaving_row(bool *scroll)
{
    int last = 0;
    for (int row = 1; row <= screen_rows; row++)
        for (int column = 0; column < screen_columns; column++)
            if (shown[row - 1][column] != ' ' && terminal_row(row) > last)
                last = terminal_row(row);
    int cursor = terminal_row(screen_cursor_row());
    if (!cursor)
        cursor = least_rows;
    int row = last + 1 > cursor ? last + 1 : cursor;
    *scroll = row > terminal_rows;
    return *scroll ? terminal_rows : row;
}

// What a signal handler (or a failure that ends the run) writes to leave
// the report, ready before the signal comes: two buffers, the one in use
// switched only once the other is whole.
static char leave_bytes[2][32];
static volatile sig_atomic_t leave_length[2], leave_in_use;

static void prepare_leaving(void)
{
    int next = 1 - leave_in_use;
    bool scroll;
    int row = leaving_row(&scroll);
    int length = snprintf(leave_bytes[next], sizeof leave_bytes[next], "\033[%d;1H%s", row, scroll ? "\r\n" : "");
    leave_length[next] = length;
    leave_in_use = next;
}

// From a signal handler or a failure that ends the run (terminal.cpp calls
// it): the terminal's cursor moved to the line below everything drawn, so
// that the message and the shell's prompt come after the report.
// Async-signal-safe.
static void console_leave_report(void)
{
    if (session != session_terminal || too_small_noted)
        return;
    int in_use = leave_in_use;
    if (write(STDOUT_FILENO, leave_bytes[in_use], (size_t)leave_length[in_use]) < 0)
        return;  // the terminal is gone (SIGHUP): nothing to leave
}

static bool terminal_fits(void)
{
    return terminal_columns >= screen_columns && terminal_rows >= least_rows;
}

// A terminal of unknown size is taken to be 80x25.
static void measure_terminal(void)
{
    if (!terminal_size(&terminal_columns, &terminal_rows)) {
        terminal_columns = screen_columns;
        terminal_rows = screen_rows;
    }
}

static const char clear_all[] = "\033[0m\033[H\033[2J";

// Shrunk during a run, the terminal shows one line, cut to its width,
// instead of a report its wrapping would garble.
static void note_too_small(void)
{
    static const char note[] = "Terminal too small: needs 80x24";
    size_t length = sizeof note - 1;
    if (length > (size_t)terminal_columns)
        length = (size_t)terminal_columns;
    paint_bytes(clear_all, sizeof clear_all - 1);
    paint_bytes(note, length);
    paint_flush();
    shown_column = 0;
    too_small_noted = true;
}

// The screen holds what the programs wrote; anything but printable ASCII
// would upset the terminal, so it shows as a blank.
static char printable(char c)
{
    return c >= ' ' && c <= '~' ? c : ' ';
}

// To reach a cell a few columns on along the same row, sending the cells
// in between (as the terminal already shows them) is shorter than a move.
static void paint_move_along(const char *shown_row_cells, int row, int column)
{
    enum { shorter_than_a_move = 4 };
    if (row == shown_row && shown_column > 0 && column > shown_column &&
        column - shown_column <= shorter_than_a_move) {
        paint_bytes(shown_row_cells + shown_column - 1, (size_t)(column - shown_column));
        shown_column = column;
    }
    paint_move(row, column);
}

// Milliseconds on a clock that only goes forward; the coarse clock is read
// without a system call and its few milliseconds of grain are plenty here.
static int64_t now_ms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// The walk redraws its figures after every directory, thousands of times a
// second; a terminal (and whatever shows it) need not be told more often
// than the eye can follow. The screen takes every write; the terminal is
// brought up to date at most this often while output goes on, and always
// before a key wait and at exit.
static const int64_t paint_interval_ms = 40;
static int64_t last_paint_ms;

// Sends the changed cells and moves the cursor to where the screen has it.
// The report is drawn in the top-left 80x25 of the main screen, so it stays
// in the terminal's scrollback and on the screen after the program ends.
// The cursor is placed when cells were sent, and always when asked (before
// a key wait, at exit): the walk's redraws mostly change nothing, and then
// nothing at all is written.
static void paint(bool place_cursor)
{
    if (session != session_terminal)
        return;
    last_paint_ms = now_ms();
    if (terminal_repaint_wanted()) {
        measure_terminal();
        repaint_owed = true;
        too_small_noted = false;
    }
    if (!terminal_fits()) {
        if (!too_small_noted)
            note_too_small();
        return;
    }
    bool whole = repaint_owed;
    if (whole) {
        paint_bytes(clear_all, sizeof clear_all - 1);
        memset(shown, ' ', sizeof shown);
        shown_row = 1;
        shown_column = 1;
        repaint_owed = false;
    }
    for (int row = 1; row <= screen_rows; row++) {
        // Every row's change is taken, so none is left over for a later paint.
        int on_terminal = terminal_row(row);
        if ((!screen_take_row_change(row) && !whole) || !on_terminal)
            continue;
        for (int column = 1; column <= screen_columns; column++) {
            char c = printable(screen_cell(row, column));
            if (shown[row - 1][column - 1] == c)
                continue;
            paint_move_along(shown[row - 1], on_terminal, column);
            paint_bytes(&c, 1);
            shown[row - 1][column - 1] = c;
            // After the last column terminals differ (some wrap at once,
            // some at the next byte): the next cell always gets a move.
            shown_column = column < screen_columns ? column + 1 : 0;
        }
    }
    // A cursor on the hidden row 24 shows on the last row, with row 25.
    int cursor_row = terminal_row(screen_cursor_row());
    if (place_cursor || paint_count)
        paint_move(cursor_row ? cursor_row : least_rows, screen_cursor_column());
    paint_flush();
    prepare_leaving();
}

// At exit the terminal shows the finished screen, the cursor on the line
// below everything drawn, so that the shell's prompt and whatever is
// written after comes below it (its modes go back after this, see
// terminal.cpp); text output gets the 25 rows.
static void end_session(void)
{
    if (session == session_terminal) {
        paint(false);
        if (!too_small_noted) {
            bool scroll;
            int row = leaving_row(&scroll);
            paint_move(row, 1);
            if (scroll)
                paint_bytes("\r\n", 2);
            paint_flush();
        }
    } else if (session == session_text) {
        for (int row = 1; row <= screen_rows; row++) {
            char text[screen_columns + 2];
            screen_row_text(row, text);
            size_t length = screen_columns;
            while (length && text[length - 1] == ' ')
                length--;
            text[length++] = '\n';
            write_all(STDOUT_FILENO, text, length);
        }
    }
    if (session != session_stream)
        session = session_ended;
}

void host_end_report(void)
{
    end_session();
    terminal_release_input();
}

void host_report_unshown(void)
{
    report_unshown = true;
}

// Nothing may be drawn on a terminal too small to show the whole report.
static void check_terminal_size(void)
{
    measure_terminal();
    if (terminal_fits())
        return;
    char sizes[80];
    snprintf(sizes, sizeof sizes, "%dx%d or more; this one is %dx%d", screen_columns, least_rows, terminal_columns,
             terminal_rows);
    host_complain("the report needs a terminal of ", sizes, (const char *)0);
    exit(1);
}

// A terminal whose TERM is "dumb" (an editor's shell buffer, some CI
// consoles) cannot place the cursor: it gets the rows as text at the end.
static bool terminal_can_draw(void)
{
    const char *type = getenv("TERM");
    return isatty(STDOUT_FILENO) && !(type && strcmp(type, "dumb") == 0);
}

static void start_session(void)
{
    if (session != session_stream)
        return;
    if (report_unshown) {
        session = session_unshown;
    } else if (terminal_can_draw()) {
        check_terminal_size();
        terminal_on_leaving(console_leave_report);
        terminal_watch_signals();
        session = session_terminal;
    } else {
        session = session_text;
    }
    terminal_take_input();
    screen_clear();
    atexit(end_session);
}

void console_output(const char *bytes, size_t count)
{
    if (session == session_stream) {
        write_all(STDOUT_FILENO, bytes, count);
        return;
    }
    screen_teletype(bytes, count);
    if (session == session_terminal && now_ms() - last_paint_ms >= paint_interval_ms)
        paint(false);
}

// Only standard output's kind matters: a terminal takes ESC, BEL and the
// like as commands, a file or a pipe keeps the bytes exactly as they were.
char console_text_byte(char c)
{
    static int on_a_terminal = -1;
    if (on_a_terminal < 0)
        on_a_terminal = isatty(STDOUT_FILENO);
    return on_a_terminal ? '?' : c;
}

void clear_screen(void)
{
    start_session();
    screen_clear();
    paint(true);
}

// Only the screen's cursor moves here: the terminal's cursor follows with
// the next text that changes the screen, or before the next key wait.
void set_cursor(int16_t row, int16_t column)
{
    start_session();
    screen_set_cursor(row, column);
}

void console_settle(void)
{
    paint(true);
}
