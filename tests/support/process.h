// process.h: one way for every test to run a program: its input given, its outputs and exit status kept.
#ifndef TESTS_SUPPORT_PROCESS_H
#define TESTS_SUPPORT_PROCESS_H

#include <string>
#include <vector>

struct process_result {
    int status;  // the exit status, or 128 + the signal that ended it
    std::string output;
    std::string errors;
};

// Where the program runs and what its standard streams are.
struct process_setup {
    std::string directory = "/";
    // Standard output to this file instead of being kept (such as /dev/full).
    std::string output_file;
    // Non-zero: standard input and output are a pseudo-terminal of this many
    // columns and rows, in raw mode, whose bytes are kept as the output.
    int columns = 0, rows = 0;
};

// Runs `command` (its first word a path) with exactly `environment`, the
// bytes of `input` on standard input. Input and outputs never pass through
// a pipe that could fill up, so nothing waits on anything else.
process_result run_process(const std::vector<std::string> &command, const std::vector<std::string> &environment,
                           const std::string &input, const process_setup &setup = process_setup());

#endif
