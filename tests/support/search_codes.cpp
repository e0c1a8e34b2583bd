// search_codes.cpp: the table of find first's results: an empty root, missing paths, a file, an invalid drive.
#include "tests/support/search_codes.h"

// 18 is "no more files", 3 "path not found", 15 "invalid drive".
const std::vector<search_code_case> search_code_cases = {
    {"empty_root_has_no_entries", true, {}, "\\*.*", 18},
    {"empty_directory_lists_itself_and_its_parent", true, {"a/"}, "\\a\\*.*", 0},
    {"missing_directory", true, {"a/"}, "\\b\\*.*", 3},
    {"below_a_missing_directory", true, {}, "\\a\\b\\*.*", 3},
    {"file_named_as_a_directory", true, {"f"}, "\\f\\*.*", 3},
    {"pattern_without_a_wildcard", true, {"a/"}, "\\a\\", 3},
    {"pattern_without_the_root", true, {"a/"}, "a\\*.*", 3},
    {"current_drive_not_valid", false, {}, "\\*.*", 15},
};
