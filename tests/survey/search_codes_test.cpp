// search_codes_test.cpp: find first's results on the in-memory machine, from the table every backend runs.
#include "tests/support/case_name.h"
#include "tests/support/machine_test.h"
#include "tests/support/search_codes.h"

namespace {

// Each case brings its own tree, pattern and expected code; the fixture supplies the in-memory
// machine.
class machine_search_codes : public machine_test, public ::testing::WithParamInterface<search_code_case> {};

TEST_P(machine_search_codes, find_first_returns)
{
    const search_code_case &c = GetParam();
    std::vector<machine_entry> root;
    // A path of the case becomes a one-byte file, so a search's result rests on the names alone.
    for (const std::string &path : c.tree)
        add_path(root, path, make_packed_date(1990, 12, 10), 1);
    if (c.drive_exists)
        machine_add_drive(3, root);
    // Drive 3 is made current even when the case leaves it out, so a search on a missing drive is
    // covered too.
    machine_set_current_drive(3);
    find_record record;
    EXPECT_EQ(find_first(c.pattern, every_entry, &record), c.code);
}

INSTANTIATE_TEST_SUITE_P(cases, machine_search_codes, ::testing::ValuesIn(search_code_cases),
                         case_name());

}  // namespace
