// ostrel_process.h: real trees in a temporary directory, and build/ostrel run on them as a process.
#ifndef TESTS_LINUX_OSTREL_PROCESS_H
#define TESTS_LINUX_OSTREL_PROCESS_H

#include "tests/support/local_time.h"
#include "tests/support/process.h"
#include "tests/support/survey_scenarios.h"

#include <stdint.h>

#include <string>
#include <vector>

// Every test runs under the scenarios' zone and, through OSTREL_CLOCK, one
// clock: noon of 10 December 1990.
// Seconds since 1970 UTC of a local time under `zone` (which becomes the
// test process's TZ), and of noon of a local date under the scenarios' zone.
int64_t local_instant(const char *zone, int year, int month, int day, int hour, int minute);
int64_t local_noon(int year, int month, int day);
int64_t test_clock(void);

// A fresh directory under /tmp that everyone may read, and its removal
// with everything below it, at any depth.
std::string make_temp_tree(void);
void remove_tree(const std::string &path);

// A file of exactly `size` bytes (sparse: nothing is written) modified at
// `modified`; missing parent directories are made.
void make_file(const std::string &path, uint64_t size, int64_t modified);
void make_directory(const std::string &path);
void set_modified(const std::string &path, int64_t modified);
// `levels` directories named `name`, each inside the one before, below
// `directory`, each holding a file `file_name` of `size` bytes modified at
// `modified`. Built relative to each parent, so the path may be far longer
// than PATH_MAX.
void make_deep_chain(const std::string &directory, const std::string &name, int levels,
                     const std::string &file_name, uint64_t size, int64_t modified);

// The environment of build/ostrel under the test zone and clock, with `drives` as
// OSTREL_DRIVES, and `more`.
std::vector<std::string> ostrel_environment(const std::string &drives, const std::vector<std::string> &more = {});
// build/ostrel with `arguments`; as the user nobody, a copy of it that
// nobody can reach wherever the build is.
process_result run_ostrel_with(const std::vector<std::string> &arguments, const std::vector<std::string> &environment,
                               const std::string &keys, bool as_nobody = false,
                               const process_setup &setup = process_setup());
// build/ostrel in pipe mode under the test zone and clock.
process_result run_ostrel(const std::string &drives, const std::string &keys, const std::string &directory = "/",
                          bool as_nobody = false);
extern const char *const ostrel_binary;

#endif
