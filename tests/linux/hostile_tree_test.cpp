// hostile_tree_test.cpp: whole runs over hostile trees: every byte counted once, against find's own sum.
#include "tests/linux/temp_tree_test.h"
#include "tests/support/case_name.h"
#include "tests/support/ostrel_run.h"
#include "tests/support/trees.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <set>
#include <sstream>
#include <utility>

namespace {

// A byte count as the report shows it, below 1,000 megabytes.
std::string figure(uint64_t bytes)
{
    char text[32];
    snprintf(text, sizeof text, "%7llu.%03llu", (unsigned long long)(bytes / 1000000),
             (unsigned long long)(bytes % 1000000 / 1000));
    return text;
}

// What find adds up over the files of the drives' directories, not
// crossing into another file system, a file of several hard links once.
uint64_t find_sum(const std::string &drives)
{
    std::vector<std::string> command = {"/usr/bin/find"};
    for (const drive_item &item : drive_items(drives))
        command.push_back(item.directory);
    for (const char *word : {"-xdev", "-not", "-type", "d", "-printf", "%D %i %s\\n"})
        command.push_back(word);
    std::istringstream files(run_process(command, {}, "").output);
    std::set<std::pair<uint64_t, uint64_t>> counted;
    uint64_t total = 0;
    for (uint64_t device, inode, size; files >> device >> inode >> size;)
        if (counted.insert({device, inode}).second)
            total += size;
    return total;
}

using hostile_tree_run = hostile_tree_test;

TEST_P(hostile_tree_run, counts_every_byte_once)
{
    const hostile_tree &c = GetParam();
    std::string drives = with_tree(c.drives, tree), letters = drive_letters(c);
    std::vector<std::string> command = {ostrel_binary};
    std::string limits;
    if (c.descriptors)
        limits += "ulimit -n " + std::to_string(c.descriptors) + " && ";
    if (c.stack_kilobytes)
        limits += "ulimit -s " + std::to_string(c.stack_kilobytes) + " && ";
    if (!limits.empty())
        command = {"/bin/sh", "-c", limits + "exec \"$0\"", ostrel_binary};

    process_result run = run_process(command, ostrel_environment(drives), letters + "\x1b");

    std::vector<std::string> expected = report_1990();
    set_figures(expected, {{0, figure(c.bytes)}}, figure(c.bytes));
    expected[20] = "Volumes scanned: ";
    for (char letter : letters)
        expected[20] += std::string(expected[20].size() > 17 ? "," : " ") + letter;
    EXPECT_EQ(run.output, joined(expected));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    if (c.find_agrees) {
        EXPECT_EQ(find_sum(drives), c.bytes) << "find's sum over the same tree";
    }
}

INSTANTIATE_TEST_SUITE_P(trees, hostile_tree_run, ::testing::ValuesIn(hostile_trees),
                         case_name());

}  // namespace
