// machine_test.cpp: resets the in-memory machine around each test.
#include "tests/support/machine_test.h"

const std::vector<uint8_t> press_escape = {key_escape}, press_up = {0, 72}, press_f1 = {0, 59}, press_f7 = {0, 65};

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
    return "cursor " + std::to_string(row) + "," + (column ? std::to_string(column) : "");
}

int count_calls(const std::string &prefix)
{
    int count = 0;
    for (const std::string &call : machine_log())
        count += call.compare(0, prefix.size(), prefix) == 0;
    return count;
}
