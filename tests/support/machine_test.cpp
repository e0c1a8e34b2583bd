// machine_test.cpp: resets the in-memory machine around each test.
#include "tests/support/machine_test.h"

// Ties the in-memory machine to GoogleTest, from reset to the check for unreturned memory, and
// helps tests build directory trees and search the call log.
const std::vector<uint8_t> press_escape = {key_escape}, press_up = {0, 72}, press_f1 = {0, 59}, press_f7 = {0, 65};

// ADD_FAILURE is not fatal, so the test body runs on after a fault.
static void fail_test(const std::string &message)
{
    ADD_FAILURE() << "in-memory machine: " << message;
}

void machine_test::SetUp()
{
    machine_reset();
    machine_set_fault_handler(fail_test);
}

void machine_test::TearDown()
{
    EXPECT_EQ(machine_blocks_in_use(), 0) << "memory taken and never given back";
}

std::string cursor_call(int row, int column)
{
    // Row 5 without a column gives "cursor 5,", which as a prefix for count_calls matches each
    // column of row 5 but not row 50.
    return "cursor " + std::to_string(row) + "," + (column ? std::to_string(column) : "");
}

void add_path(std::vector<machine_entry> &entries, const std::string &path, packed_date date, uint64_t size)
{
    size_t slash = path.find('/');
    if (slash == std::string::npos) {
        entries.push_back(file_entry(path, date, size));
        return;
    }
    // For "REPORTS/" below is empty, so the directory is found or made and the recursion ends
    // there.
    std::string name = path.substr(0, slash), below = path.substr(slash + 1);
    for (machine_entry &entry : entries)
        if (entry.name == name && (entry.attribute & attr_directory)) {
            if (!below.empty())
                add_path(entry.entries, below, date, size);
            return;
        }
    entries.push_back(directory_entry(name, {}));
    if (!below.empty())
        add_path(entries.back().entries, below, date, size);
}

int count_calls(const std::string &prefix)
{
    int count = 0;
    for (const std::string &call : machine_log())
        count += call.compare(0, prefix.size(), prefix) == 0;
    return count;
}
