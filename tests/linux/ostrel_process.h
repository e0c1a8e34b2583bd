// ostrel_process.h: real trees in a temporary directory, and build/ostrel run on them as a process.
#ifndef TESTS_LINUX_OSTREL_PROCESS_H
#define TESTS_LINUX_OSTREL_PROCESS_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

// Every test runs under one zone and, through OSTREL_CLOCK, one clock:
// noon of 10 December 1990 in New York.
extern const char *const test_zone;
// Seconds since 1970 UTC of noon of a local date under test_zone.
int64_t local_noon(int year, int month, int day);
int64_t test_clock(void);

// A fresh directory under /tmp that everyone may read, and its removal
// with everything below it.
std::string make_temp_tree(void);
void remove_tree(const std::string &path);

// A file of exactly `size` bytes (sparse: nothing is written) modified at
// `modified`; missing parent directories are made.
void make_file(const std::string &path, uint64_t size, int64_t modified);
void make_directory(const std::string &path);
void set_modified(const std::string &path, int64_t modified);

struct process_result {
    int status;  // the exit status, or 128 + the signal that ended it
    std::string output;
    std::string errors;
};

// Runs `command` in `directory` with exactly `environment` (plus TZ), the
// bytes of `input` on standard input and both outputs kept.
process_result run_process(const std::vector<std::string> &command, const std::vector<std::string> &environment,
                           const std::string &input, const std::string &directory = "/");
// build/ostrel in pipe mode under the test zone and clock.
process_result run_ostrel(const std::string &drives, const std::string &keys, const std::string &directory = "/",
                          bool as_nobody = false);
extern const char *const ostrel_binary;

// The report of a run started at test_clock(), nothing counted: 25 rows.
std::vector<std::string> report_1990(void);
// Figures for every bucket, "      0.000" but for those given (bucket index
// 0-12 to figure), and the grand total.
void set_figures(std::vector<std::string> &report, const std::map<int, std::string> &figures,
                 const std::string &total);
std::string joined(const std::vector<std::string> &rows);

#endif
