// terminal.cpp: the one write path to standard output, and the terminal's modes put back and the temporary files removed on every way out.
#include "dosapi/linux/terminal.h"

#include "dosapi/host.h"
#include "dosapi/linux/program_name.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

static struct termios saved_modes;
static struct termios raw_modes;
// Read by the signal handlers, so only flags a handler may safely test.
static volatile sig_atomic_t input_taken;
static volatile sig_atomic_t repaint_wanted;
static bool signals_watched;
// Written by the resize and continue handlers, read by a wait for a key.
static int wake_pipe[2] = {-1, -1};
// host_make_temporary's files, removed by a signal handler: a name is
// whole before it is set here, and unset before it is freed.
enum { temporaries_most = 2 };
static const char *volatile temporaries[temporaries_most];
// The painter's way to leave the report, read by the signal handlers: set
// once, before anything is drawn.
static void (*volatile leaving)(void);
static void (*volatile stopping)(void);

static void remove_temporaries(void)
{
    for (const char *volatile &temporary : temporaries)
        if (const char *name = temporary)
            unlink(name);
}

void terminal_on_leaving(void (*leave)(void))
{
    leaving = leave;
}

void terminal_on_stop(void (*stop)(void))
{
    stopping = stop;
}

static void leave_report(void)
{
    if (void (*leave)(void) = leaving)
        leave();
}

void terminal_release_input(void)
{
    if (!input_taken)
        return;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_modes);
    input_taken = 0;
}

// _exit, since this may run inside an exit handler (the report written at
// exit), and so that nothing more is written: the output of a run that broke
// off is no report to go on with. The cursor leaves the report and the
// terminal's modes go back first, as on a signal. The message holds no text
// from outside, and is not written as host_say writes: a failed write there
// would come back here.
void fail_run(const char *what, int error)
{
    remove_temporaries();
    leave_report();
    terminal_release_input();
    fprintf(stderr, "%s: %s: %s\n", program_name(), what, strerror(error));
    _exit(1);
}

void write_all(int fd, const char *bytes, size_t count)
{
    while (count) {
        ssize_t written = write(fd, bytes, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                // Output shared with a program that made it non-blocking:
                // wait until it takes more.
                struct pollfd ready = {fd, POLLOUT, 0};
                poll(&ready, 1, -1);
                continue;
            }
            // A full disk, a lost terminal, a reader that went away with
            // SIGPIPE ignored: the output is not what it should be, so the
            // program ends as the core utilities do.
            fail_run("write error", errno);
        }
        bytes += written;
        count -= (size_t)written;
    }
}

// From a handler: the terminal's modes as we found them. The shell may have
// taken the terminal back already (it sees a job stopped once the process
// it waits for stops: a script's shell stops at Ctrl-Z before we do), and
// has put its own modes back then; a change made from the background would
// stop us with SIGTTOU before we stop ourselves, only to stop again after
// fg. So the modes go back only while the terminal is ours, and SIGTTOU is
// held meanwhile, should the shell take it between the look and the change.
static void put_modes_back_in_a_handler(void)
{
    if (!input_taken)
        return;
    sigset_t hold, before;
    sigemptyset(&hold);
    sigaddset(&hold, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &hold, &before);
    if (tcgetpgrp(STDIN_FILENO) == getpgrp())
        tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_modes);
    pthread_sigmask(SIG_SETMASK, &before, 0);
}

// The terminal's modes as we found them, then the signal's default action,
// unblocked, since it arrives inside its own handler.
static void act_on_signal_as_usual(int number)
{
    put_modes_back_in_a_handler();
    signal(number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    sigprocmask(SIG_UNBLOCK, &only, 0);
    raise(number);
}

// Ctrl-C, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE (the reader of the report
// went away): the modes go back, then the signal ends the program as it
// would have without us, so the exit status says so.
static void on_ending_signal(int number)
{
    remove_temporaries();
    leave_report();
    act_on_signal_as_usual(number);
}

// Ctrl-Z: the shell gets its terminal back as it was, then we really stop.
// Execution resumes here after fg; SIGCONT then makes us raw again.
static void on_stop_signal(int number)
{
    int saved_errno = errno;
    if (void (*stop)(void) = stopping)
        stop();
    act_on_signal_as_usual(number);
    struct sigaction again = {};
    again.sa_handler = on_stop_signal;
    sigaction(number, &again, 0);
    errno = saved_errno;
}

// From a signal handler: a repaint owed, and any wait for a key woken. A
// full pipe has a byte in it already.
static void want_repaint(void)
{
    int saved_errno = errno;
    repaint_wanted = 1;
    if (wake_pipe[1] >= 0) {
        ssize_t written = write(wake_pipe[1], "", 1);
        (void)written;
    }
    errno = saved_errno;
}

// After fg the shell may have changed the modes and written over the screen.
static void on_continue_signal(int)
{
    int saved_errno = errno;
    if (input_taken)
        tcsetattr(STDIN_FILENO, TCSADRAIN, &raw_modes);
    errno = saved_errno;
    want_repaint();
}

static void on_resize_signal(int)
{
    want_repaint();
}

int terminal_wake_fd(void)
{
    return wake_pipe[0];
}

void terminal_wake_drain(void)
{
    char bytes[64];
    while (wake_pipe[0] >= 0 && read(wake_pipe[0], bytes, sizeof bytes) > 0)
        ;
}

// No SA_RESTART: a key wait is woken by a resize or a continue, so the
// screen is repainted at once instead of at the next key.
static void catch_signal(int number, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, 0);
}

static const int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

void terminal_watch_signals(void)
{
    if (signals_watched)
        return;
    signals_watched = true;
    if (pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
        wake_pipe[0] = wake_pipe[1] = -1;
    for (int number : ending_signals)
        catch_signal(number, on_ending_signal);
    catch_signal(SIGTSTP, on_stop_signal);
    catch_signal(SIGCONT, on_continue_signal);
    catch_signal(SIGWINCH, on_resize_signal);
}

// The ending signals are held while the file is made and its name kept, so
// that one arriving then still finds it to remove; a signal the program was
// started with ignored (nohup's SIGHUP) stays ignored.
int host_make_temporary(char *name)
{
    sigset_t ending, before;
    sigemptyset(&ending);
    for (int number : ending_signals)
        sigaddset(&ending, number);
    sigprocmask(SIG_BLOCK, &ending, &before);
    size_t free_slot = 0;
    while (free_slot < temporaries_most && temporaries[free_slot])
        free_slot++;
    int fd = free_slot < temporaries_most ? mkstemp(name) : -1;
    int error = free_slot < temporaries_most ? errno : EMFILE;
    if (fd >= 0) {
        temporaries[free_slot] = name;
        for (int number : ending_signals) {
            struct sigaction action;
            if (sigaction(number, 0, &action) == 0 && action.sa_handler == SIG_DFL)
                catch_signal(number, on_ending_signal);
        }
    }
    sigprocmask(SIG_SETMASK, &before, 0);
    errno = error;
    return fd;
}

void host_temporary_done(const char *name)
{
    for (const char *volatile &temporary : temporaries)
        if (temporary == name)
            temporary = 0;
}

void terminal_take_input(void)
{
    if (input_taken || !isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_modes) != 0)
        return;
    raw_modes = saved_modes;
    // Keys arrive one byte at a time, unechoed and untranslated (Enter is
    // CR, as on DOS; Ctrl-S and Ctrl-Q are keys, not flow control). ISIG
    // stays on so that Ctrl-C and Ctrl-Z still signal, as the user expects.
    raw_modes.c_iflag &= ~(tcflag_t)(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    raw_modes.c_lflag &= ~(tcflag_t)(ICANON | ECHO | IEXTEN);
    raw_modes.c_cc[VMIN] = 1;
    raw_modes.c_cc[VTIME] = 0;
    terminal_watch_signals();
    atexit(terminal_release_input);
    input_taken = 1;
    // TCSADRAIN, not TCSAFLUSH: keys typed ahead must wait for their read.
    tcsetattr(STDIN_FILENO, TCSADRAIN, &raw_modes);
}

bool terminal_repaint_wanted(void)
{
    if (!repaint_wanted)
        return false;
    repaint_wanted = 0;
    return true;
}

bool terminal_size(int *columns, int *rows)
{
    struct winsize size;
    memset(&size, 0, sizeof size);
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
        return false;
    *columns = size.ws_col;
    *rows = size.ws_row;
    return true;
}
