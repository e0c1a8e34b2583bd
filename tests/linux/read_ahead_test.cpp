// read_ahead_test.cpp: the read-ahead's workers against searches asked for out of the walk's order, in a child process.
#include "dosapi/dosapi.h"
#include "dosapi/linux/walk.h"
#include "tests/linux/temp_tree_test.h"
#include "tests/support/case_name.h"
#include "tests/support/survey_scenarios.h"
#include "tests/support/trees.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Directories asked for in an order other than the walk's, after the root
// was listed and the workers have read every directory ahead: each search
// still lists the directory it names. The root holds a, aab, aba and abb,
// each holding a file of its own name: whatever order the root lists them
// in, some search names a directory while the next one read ahead is one
// whose name it begins, and some while it is another of the same length.
// `asked` are the places of directories in the root's listing, in the
// order they are asked for.
struct order_case {
    const char *name;
    std::vector<int> asked;
};

// The places in the root's listing of the directories whose files each
// search found, each followed by a blank ("?" for a file of none).
[[noreturn]] void ask_out_of_order(const order_case &c, const std::string &tree)
{
    for (const char *name : {"a", "aab", "aba", "abb"})
        make_file(tree + "/" + name + "/" + name, 1, local_noon(1990, 12, 10));
    setenv("OSTREL_DRIVES", ("C=" + tree).c_str(), 1);
    setenv("OSTREL_THREADS", "8", 1);
    std::vector<std::string> order;
    find_record record;
    for (int16_t found = find_first("\\*.*", 0x37, &record); found == 0; found = find_next(&record))
        if (record.name[0] != '.')
            order.push_back(record.name);
    // The workers list the four directories (the walk listed the root,
    // or a worker did). Waited for, so that the first directory taken brings
    // all the others along; the listings found are the same if they are not
    // done in time.
    for (int wait = 0; wait < 10000 && read_ahead_figures_now().listings_made < 5; wait++)
        usleep(1000);
    std::string told;
    for (int place : c.asked) {
        std::string pattern = "\\" + order[place] + "\\*.*";
        for (int16_t found = find_first(pattern.c_str(), 0x37, &record); found == 0; found = find_next(&record)) {
            if (record.name[0] == '.')
                continue;
            size_t whose = std::find(order.begin(), order.end(), record.name) - order.begin();
            told += whose < order.size() ? std::to_string(whose) + " " : "? ";
        }
    }
    fprintf(stderr, "%s", told.c_str());
    exit(0);
}

using read_ahead_order = temp_tree_test<order_case>;

TEST_P(read_ahead_order, each_search_lists_its_own_directory)
{
    const order_case &c = GetParam();
    std::string expected;
    for (int place : c.asked)
        expected += std::to_string(place) + " ";
    EXPECT_EXIT(ask_out_of_order(c, tree), ::testing::ExitedWithCode(0), "^" + expected + "$");
}

INSTANTIATE_TEST_SUITE_P(
    orders, read_ahead_order,
    ::testing::Values(order_case{"the_walks_own", {0, 1, 2, 3}}, order_case{"the_first_passed_over", {1, 2, 3}},
                      order_case{"the_second_passed_over", {0, 2, 3}}, order_case{"the_same_twice", {0, 0, 1}},
                      order_case{"the_second_twice", {0, 1, 1, 2}},
                      order_case{"back_to_an_earlier_one", {0, 1, 0, 2}}, order_case{"backwards", {3, 2, 1, 0}}),
    case_name());

}  // namespace
