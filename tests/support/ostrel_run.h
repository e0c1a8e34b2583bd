// ostrel_run.h: build/ostrel run as a process under the tests' zone and clock.
#ifndef TESTS_SUPPORT_OSTREL_RUN_H
#define TESTS_SUPPORT_OSTREL_RUN_H

#include "tests/support/process.h"
#include "tests/support/survey_scenarios.h"

#include <stdint.h>

#include <string>
#include <vector>

extern const char *const ostrel_binary;

// The environment of build/ostrel: `drives` as OSTREL_DRIVES, `more`, and
// unless a case says otherwise the scenarios' clock (OSTREL_CLOCK) and zone.
std::vector<std::string> ostrel_environment(const std::string &drives, const std::vector<std::string> &more = {},
                                            int64_t clock = test_clock(), const std::string &zone = scenario_zone);
// build/ostrel with `arguments`; as the user nobody, a copy of it that
// nobody can reach wherever the build is.
process_result run_ostrel_with(const std::vector<std::string> &arguments, const std::vector<std::string> &environment,
                               const std::string &keys, bool as_nobody = false,
                               const process_setup &setup = process_setup());
// build/ostrel in pipe mode under the test zone and clock.
process_result run_ostrel(const std::string &drives, const std::string &keys);

#endif
