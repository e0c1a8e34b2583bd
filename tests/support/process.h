// process.h: one way for every test to run a program or a function in a child process: its outputs and exit status kept.
#ifndef TESTS_SUPPORT_PROCESS_H
#define TESTS_SUPPORT_PROCESS_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

struct process_result {
    int status;  // the exit status, or 128 + the signal that ended it
    std::string output;
    std::string errors;
    bool modes_kept;  // on a terminal: its modes at the end are those it had at the start
};

// Where the program runs and what its standard streams are.
struct process_setup {
    std::string directory = "/";
    // Non-zero: standard input and output are a pseudo-terminal of this many
    // columns and rows (see open_terminal_pair), whose bytes are kept as the
    // output.
    int columns = 0, rows = 0;
    // Standard output to this file instead (such as /dev/full), on a
    // terminal or not.
    std::string output_file;
    // Off a terminal: standard input opened from this path (a directory
    // too) instead of holding the bytes of `input`.
    std::string input_file;
    // Standard output a pipe of one page, non-blocking (as a parent sharing
    // it may leave it) and already full when the program starts, so that its
    // first write meets EAGAIN. Nothing is taken out of it until the program
    // sleeps waiting for room (or has ended); then it is drained a few bytes
    // at a time. The output is what the program wrote, the filling left out.
    bool output_full_pipe = false;
    // Non-zero: the limits of open files, of the stack and of address space
    // (in kilobytes), soft and hard, as the shell's ulimit sets them.
    int open_files = 0, stack_kilobytes = 0, address_space_kilobytes = 0;
};

// Standard input and output made an 80x25 pseudo-terminal, the report's size.
inline void on_a_report_terminal(process_setup &setup)
{
    setup.columns = 80;
    setup.rows = 25;
}

// Runs `command` (its first word a path) with exactly `environment`, the
// bytes of `input` on standard input. Input and outputs never pass through
// a pipe that could fill up, so nothing waits on anything else.
process_result run_process(const std::vector<std::string> &command, const std::vector<std::string> &environment,
                           const std::string &input, const process_setup &setup = process_setup());

// Runs `body` in a child process of the test, for what must have a process
// of its own: the backends keep their state for the life of one, and limits,
// mounts and the environment set there go with it. The child ends as body
// ends it, or with status 0 when body returns, without the exit handlers
// of this process; its standard output and error are kept.
process_result run_in_child(const std::function<void()> &body);
// Success when `child` exited with status 0 and its standard error matches
// `pattern` (a POSIX extended expression, found anywhere in it).
::testing::AssertionResult exited_telling(const process_result &child, const std::string &pattern);

// The lines of a program's text, each without its line feed.
std::vector<std::string> lines_of(const std::string &text);

#endif
