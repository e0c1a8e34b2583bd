// hostile_tree_test.cpp: whole runs over hostile trees: every byte counted once, on its own volume, against find's own sum.
#include "tests/linux/hostile_trees.h"
#include "tests/linux/temp_tree_test.h"
#include "tests/support/case_name.h"
#include "tests/support/ostrel_run.h"
#include "tests/support/trees.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <utility>

namespace {

// A byte count as the figure column shows it, right-aligned in 11 columns.
std::string figure(uint64_t bytes)
{
    std::string text = report_figure(bytes);
    return std::string(text.size() < 11 ? 11 - text.size() : 0, ' ') + text;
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
    process_setup setup;
    setup.open_files = c.descriptors;
    setup.stack_kilobytes = c.stack_kilobytes;
    // Root reads every directory, so as root the program runs as nobody.
    bool as_nobody = c.need == needs_other_user && geteuid() == 0;

    process_result run = run_ostrel_with({}, ostrel_environment(drives), letters + "\x1b", as_nobody, setup);

    std::vector<std::string> expected = report_1990();
    std::map<int, std::string> figures;
    uint64_t total = 0;
    for (const auto &row : c.bytes) {
        figures[row.first] = figure(row.second);
        total += row.second;
    }
    set_figures(expected, figures, figure(total));
    expected[20] = "Volumes scanned: ";
    for (char letter : letters)
        expected[20] += std::string(expected[20].size() > 17 ? "," : " ") + letter;
    EXPECT_EQ(run.output, joined(expected));
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.errors, with_tree(c.errors, tree));
    if (c.find_agrees) {
        EXPECT_EQ(find_sum(drives), total) << "find's sum over the same tree";
    }
}

INSTANTIATE_TEST_SUITE_P(trees, hostile_tree_run, ::testing::ValuesIn(hostile_trees), case_name());

// tmpfs takes sparse files up to the largest 64-bit signed size: three of
// them pass 2^64 bytes, which must neither wrap nor overrun the date.
TEST(huge_sparse_files, saturate_and_show_hashes)
{
    if (access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no /dev/shm here";
    std::string tree = make_temp_tree("/dev/shm");
    bool made = true;
    for (const char *name : {"/a", "/b", "/c"}) {
        int fd = open((tree + name).c_str(), O_WRONLY | O_CREAT, 0644);
        made = made && fd >= 0 && ftruncate(fd, INT64_MAX) == 0;
        close(fd);
        set_modified(tree + name, test_clock());
    }
    process_result run = run_ostrel("C=" + tree, "c");
    remove_tree(tree);
    if (!made)
        GTEST_SKIP() << "/dev/shm takes no file of 2^63-1 bytes here";

    std::vector<std::string> expected = report_1990();
    set_figures(expected, {}, "");
    for (int row : {5, 19})
        expected[row - 1] = expected[row - 1].substr(0, 24) + "#################";
    expected[20] = "Volumes scanned:  C";
    EXPECT_EQ(run.output, joined(expected));
}

// On a terminal the refresh after each directory paints what changed, and
// the walk's deepest level, the one the stack ran out at, refreshes too:
// what is kept below the last level holds the painting as well as the
// search. The walk stops short (exit status 2), never in a crash.
TEST(deep_tree_on_a_terminal, runs_out_of_stack_and_stops_short)
{
    std::string tree = make_temp_tree();
    make_deep_chain(tree, "a", 20000, "f", 0, test_clock());
    process_setup setup;
    setup.columns = 80;
    setup.rows = 25;
    setup.stack_kilobytes = 32;
    // The drive, a key for the message, and a digit to end the run.
    process_result run = run_ostrel_with({}, ostrel_environment("C=" + tree), "c 1", false, setup);
    remove_tree(tree);

    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.errors, "ostrel: '" + tree + "' could not be surveyed completely for lack of memory\n");
    EXPECT_TRUE(run.modes_kept);
}

// Under a limit of address space (ulimit -v) a deep walk either ends or
// stops short for lack of memory, never in a crash, whatever the limit and
// the threads; a larger limit never does worse, and a generous one walks it
// all. The walk's stack is mapped whole when the program starts, so that
// the stack check can trust it: the main thread's, grown page by page,
// could fail to grow past every check.
TEST(deep_chain_under_a_limit_of_address_space, ends_or_stops_short_never_crashes)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own reservations of address space do not hold under a limit of it";
#endif
    std::string tree = make_temp_tree();
    make_deep_chain(tree + "/c", "a", 40000, "f", 1, test_clock());
    const std::string short_of_memory =
        "ostrel: '" + tree + "/c' could not be surveyed completely for lack of memory\n";
    for (const char *threads : {"1", "8"}) {
        int last = 2;
        for (int megabytes : {6, 11, 16, 100, 300}) {
            process_setup setup;
            setup.address_space_kilobytes = megabytes << 10;
            process_result run = run_process({ostrel_binary, "--json", tree + "/c"},
                                             ostrel_environment("", {std::string("OSTREL_THREADS=") + threads}), "",
                                             setup);
            SCOPED_TRACE(std::to_string(megabytes) + " MB, " + threads + " threads");
            EXPECT_TRUE(run.status == 0 || run.status == 2) << run.status << run.errors;
            EXPECT_EQ(run.errors, run.status == 2 ? short_of_memory : "");
            EXPECT_LE(run.status, last) << "a larger limit did worse";
            if (megabytes >= 100) {
                EXPECT_EQ(run.status, 0);
            }
            last = run.status;
        }
    }
    remove_tree(tree);
}

}  // namespace
