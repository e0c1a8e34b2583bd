// read_ahead_test.cpp: the read-ahead's workers against searches asked for out of the walk's order or passing directories by, in a child process.
#include "dosapi/dosapi.h"
#include "dosapi/linux/walk.h"
#include "tests/linux/temp_tree_test.h"
#include "tests/support/case_name.h"
#include "tests/support/process.h"
#include "tests/support/search_codes.h"
#include "tests/support/survey_scenarios.h"
#include "tests/support/trees.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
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
    set_drives("C=" + tree);
    setenv("OSTREL_THREADS", "8", 1);
    std::vector<std::string> order;
    find_record record;
    for (int16_t found = find_first("\\*.*", every_entry, &record); found == 0; found = find_next(&record))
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
        for (int16_t found = find_first(pattern.c_str(), every_entry, &record); found == 0; found = find_next(&record)) {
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
    EXPECT_TRUE(exited_telling(run_in_child([&] { ask_out_of_order(c, tree); }), "^" + expected + "$"));
}

INSTANTIATE_TEST_SUITE_P(
    orders, read_ahead_order,
    ::testing::Values(order_case{"the_walks_own", {0, 1, 2, 3}}, order_case{"the_first_passed_over", {1, 2, 3}},
                      order_case{"the_second_passed_over", {0, 2, 3}}, order_case{"the_same_twice", {0, 0, 1}},
                      order_case{"the_second_twice", {0, 1, 1, 2}},
                      order_case{"back_to_an_earlier_one", {0, 1, 0, 2}}, order_case{"backwards", {3, 2, 1, 0}}),
    case_name());

// A walk that passes directories by, as it does one whose name no record
// holds: the root holds 4 directories, each of them 4 and each of those 4
// more, 84 below the root, each with a file. The walk, in its own order,
// passes by those at `passed` ("1.2": the third directory of the root's
// second, by their places in the listings) with all they hold, and takes
// every listing it makes from the read-ahead, listed by the workers or, for
// the one it asks for next, on its own thread; none is listed again the
// serial way, and each is as the directory gives it.
struct passing_case {
    const char *name;
    std::vector<std::string> passed;
    int entered;  // the root with them
};

// The names a search of the DOS directory `directory` ("" for the root)
// found, in its order, its subdirectories also in `subdirectories`; what a
// listing of the directory itself (below `tree`) gives is to be the same.
std::vector<std::string> search_names(const std::string &tree, const std::string &directory,
                                      std::vector<std::string> &subdirectories)
{
    std::vector<std::string> names, listed;
    find_record record;
    for (int16_t found = find_first((directory + "\\*.*").c_str(), every_entry, &record); found == 0;
         found = find_next(&record)) {
        if (record.name[0] == '.')
            continue;
        names.push_back(record.name);
        if (record.attribute & 0x10)
            subdirectories.push_back(record.name);
    }
    std::string real = tree + directory;
    std::replace(real.begin(), real.end(), '\\', '/');
    DIR *list = opendir(real.c_str());
    while (dirent *entry = list ? readdir(list) : 0)
        if (entry->d_name[0] != '.')
            listed.push_back(entry->d_name);
    if (list)
        closedir(list);
    if (names != listed) {
        fprintf(stderr, "the search of '%s' found other names than its listing\n", directory.c_str());
        exit(1);
    }
    return names;
}

void walk_passing_by(const passing_case &c, const std::string &tree, const std::string &directory,
                     const std::vector<std::string> &subdirectories, const std::string &place, int *entered)
{
    for (size_t i = 0; i < subdirectories.size(); i++) {
        std::string here = place + (place.empty() ? "" : ".") + std::to_string(i);
        if (std::find(c.passed.begin(), c.passed.end(), here) != c.passed.end())
            continue;
        (*entered)++;
        std::string path = directory + "\\" + subdirectories[i];
        std::vector<std::string> below;
        search_names(tree, path, below);
        walk_passing_by(c, tree, path, below, here, entered);
    }
}

// How many directories the walk entered, the root with them, and how many
// of their listings it took from the read-ahead.
[[noreturn]] void walk_passing_by(const passing_case &c, const std::string &tree)
{
    for (const char *a : {"a", "b", "c", "d"})
        for (const char *b : {"e", "f", "g", "h"})
            for (const char *d : {"i", "j", "k", "l"})
                make_file(tree + "/" + a + "/" + b + "/" + d + "/f", 1, local_noon(1990, 12, 10));
    set_drives("C=" + tree);
    setenv("OSTREL_THREADS", "8", 1);
    std::vector<std::string> below_the_root;
    search_names(tree, "", below_the_root);
    int entered = 1;
    walk_passing_by(c, tree, "", below_the_root, "", &entered);
    fprintf(stderr, "%d entered, %llu from the read-ahead", entered,
            (unsigned long long)read_ahead_figures_now().listings_taken);
    exit(0);
}

using read_ahead_passing_by = temp_tree_test<passing_case>;

TEST_P(read_ahead_passing_by, takes_every_later_listing_from_the_read_ahead)
{
    const passing_case &c = GetParam();
    std::string entered = std::to_string(c.entered);
    EXPECT_TRUE(exited_telling(run_in_child([&] { walk_passing_by(c, tree); }),
                               "^" + entered + " entered, " + entered + " from the read-ahead$"));
}

INSTANTIATE_TEST_SUITE_P(
    walks, read_ahead_passing_by,
    ::testing::Values(passing_case{"none_passed_by", {}, 85}, passing_case{"the_roots_first", {"0"}, 64},
                      passing_case{"the_roots_last", {"3"}, 64}, passing_case{"one_on_the_second_level", {"1.2"}, 80},
                      passing_case{"one_on_the_last_level", {"2.1.3"}, 84},
                      passing_case{"the_first_on_every_level", {"0.0.0", "0.0", "0"}, 64},
                      passing_case{"several_on_each_level", {"0.0", "1", "2.3.0", "2.3.1", "3.0.0", "3.3"}, 51}),
    case_name());

// A directory of more subdirectories than the read-ahead keeps track of
// at once (16,384): they are left to the search, and what the read-ahead
// took for them is given back. The memory in use once the read-ahead has
// stopped, beside what it was before the first search: the root's listing
// and its nodes, 2 MB and more, are not to be left behind.
[[noreturn]] void list_more_than_the_read_ahead_keeps(const std::string &tree)
{
    for (int i = 0; i < 16400; i++)
        mkdir((tree + "/d" + std::to_string(i)).c_str(), 0755);
    set_drives("C=" + tree);
    setenv("OSTREL_THREADS", "2", 1);
    size_t before = mallinfo2().uordblks;
    find_record record;
    int found = 0;
    for (int16_t code = find_first("\\*.*", every_entry, &record); code == 0; code = find_next(&record))
        found += record.name[0] != '.';
    read_ahead_stop();
    size_t after = mallinfo2().uordblks;
    fprintf(stderr, "%d found, %s", found, after < before + (1 << 20) ? "memory given back" : "memory kept");
    exit(0);
}

TEST(read_ahead_budget, gives_back_the_nodes_of_a_directory_it_cannot_keep)
{
    std::string tree = make_temp_tree();
    EXPECT_TRUE(exited_telling(run_in_child([&] { list_more_than_the_read_ahead_keeps(tree); }),
                               "^16400 found, memory given back$"));
    remove_tree(tree);
}

}  // namespace
