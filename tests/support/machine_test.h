// machine_test.h: a fresh in-memory DOS machine for each test, and its faults as test failures.
#ifndef TESTS_SUPPORT_MACHINE_TEST_H
#define TESTS_SUPPORT_MACHINE_TEST_H

#include "dosapi/test_machine/machine.h"
#include "tests/support/local_time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class machine_test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Adds `path` ("REPORTS/DEC.TXT") below `entries`: the directories on the
// way, each made where it first appears, and the file at its end, of
// `size` bytes dated `date`; a path that ends in "/" is a directory alone.
void add_path(std::vector<machine_entry> &entries, const std::string &path, packed_date date, uint64_t size);

// How many logged calls begin with `prefix`.
int count_calls(const std::string &prefix);
// The logged call that puts the cursor at `row`, `column`; with no column,
// the start of every such call on that row.
std::string cursor_call(int row, int column = 0);

// Keys as DOS gives them: extended keys are 0 and a scan code.
extern const std::vector<uint8_t> press_escape, press_up, press_f1, press_f7;

#endif
