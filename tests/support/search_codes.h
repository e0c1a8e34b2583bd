// search_codes.h: what find first returns for each case, the same on every backend, and what the searches ask for.
#ifndef TESTS_SUPPORT_SEARCH_CODES_H
#define TESTS_SUPPORT_SEARCH_CODES_H

#include "dosapi/dosapi.h"
#include "tests/support/case_name.h"

#include <stdint.h>

#include <ostream>
#include <string>
#include <vector>

// What every search of the tests asks for, as the walk's do: every entry
// but a volume label.
const uint8_t every_entry = attr_read_only | attr_hidden | attr_system | attr_directory | attr_archive;

struct search_code_case {
    const char *name;
    bool drive_exists;               // else the current drive is not a valid one
    std::vector<std::string> tree;   // "a/" is a directory, "a/f" a file (directories made on the way)
    const char *pattern;
    int16_t code;
};

extern const std::vector<search_code_case> search_code_cases;

#endif
