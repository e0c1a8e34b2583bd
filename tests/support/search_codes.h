// search_codes.h: what find first returns for each case, the same on every backend.
#ifndef TESTS_SUPPORT_SEARCH_CODES_H
#define TESTS_SUPPORT_SEARCH_CODES_H

#include "tests/support/case_name.h"

#include <stdint.h>

#include <ostream>
#include <string>
#include <vector>

struct search_code_case {
    const char *name;
    bool drive_exists;               // else the current drive is not a valid one
    std::vector<std::string> tree;   // "a/" is a directory, "a/f" a file (directories made on the way)
    const char *pattern;
    int16_t code;
};

extern const std::vector<search_code_case> search_code_cases;

#endif
