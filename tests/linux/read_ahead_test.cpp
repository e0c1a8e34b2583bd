// read_ahead_test.cpp: the read-ahead's workers against searches asked for out of the walk's order or passing directories by, in a child process.
#include "dosapi/dosapi.h"
#include "dosapi/read_ahead/blocks.h"
#include "dosapi/read_ahead/read_ahead.h"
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
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using ::operator<<;  // a row shows as its name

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
// holds, or one it is told to leave out: the root holds 4 directories, each
// of them 4, and so on 4 levels down, 340 below the root, each with two
// files of their own sizes and dates. The walk, in its own order, passes by
// those at `passed` ("1.2": the third directory of the root's second, by
// their places in the listings) with all they hold. Every listing it makes
// it takes from the read-ahead, most of them listed by the workers (the
// one it asks for next down a chain it lists itself), none listed again the
// serial way; and it finds what the walk with one thread finds.
struct passing_case {
    const char *name;
    std::vector<std::string> passed;
    int entered;  // the root with them
};


void tree_of_four_levels(const std::string &directory, int level, unsigned *seed)
{
    for (int f = 0; f < 2; f++) {
        *seed = *seed * 1103515245 + 12345;
        make_file(directory + "/f" + std::to_string(f), *seed >> 12, local_noon(1990, 12, 10) - (*seed >> 20) * 600);
    }
    if (level < 4)
        for (const char *name : {"a", "b", "c", "d"})
            tree_of_four_levels(directory + "/" + name, level + 1, seed);
}

// The records a search of the DOS directory `directory` ("" for the root)
// found, in its order, each name with its attribute, size, date and time,
// its subdirectories also in `subdirectories`; the names a listing of the
// directory itself (below `tree`) gives are to be the same.
std::string search_records(const std::string &tree, const std::string &directory,
                           std::vector<std::string> &subdirectories)
{
    std::vector<std::string> names, listed;
    std::string records;
    find_record record;
    for (int16_t found = find_first((directory + "\\*.*").c_str(), every_entry, &record); found == 0;
         found = find_next(&record)) {
        if (record.name[0] == '.')
            continue;
        names.push_back(record.name);
        records += directory + "\\" + record.name + " " + std::to_string(record.attribute) + " " +
                   std::to_string(record.size) + " " + std::to_string(record.date) + " " +
                   std::to_string(record.time) + "\n";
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
    return records;
}

void walk_passing_by(const passing_case &c, const std::string &tree, const std::string &directory,
                     const std::vector<std::string> &subdirectories, const std::string &place, int *entered,
                     std::string *records)
{
    for (size_t i = 0; i < subdirectories.size(); i++) {
        std::string here = place + (place.empty() ? "" : ".") + std::to_string(i);
        if (std::find(c.passed.begin(), c.passed.end(), here) != c.passed.end())
            continue;
        (*entered)++;
        std::string path = directory + "\\" + subdirectories[i];
        std::vector<std::string> below;
        *records += search_records(tree, path, below);
        walk_passing_by(c, tree, path, below, here, entered, records);
    }
}

// What a walk with `threads` threads did, in a child process of its own:
// the directories it entered, the root with them, the listings it took
// from the read-ahead and of those the ones the workers made, and every
// record it found.
struct passing_run {
    int entered;
    unsigned long long taken, by_workers;
    std::string records;
};

passing_run walk_in_a_child(const passing_case &c, const std::string &tree, const char *threads)
{
    process_result child = run_in_child([&] {
        set_drives("C=" + tree);
        setenv("OSTREL_THREADS", threads, 1);
        std::vector<std::string> below_the_root;
        int entered = 1;
        std::string records = search_records(tree, "", below_the_root);
        // The workers start with the walk; they are given the time to list
        // the whole tree (its 341 directories, the root among them) before
        // the walk goes on, so that who lists a directory depends on the
        // hand-over alone, not on how busy other programs keep the CPUs.
        for (int wait = 0; wait < 10000 && strcmp(threads, "1") != 0 && read_ahead_figures_now().listings_made < 341;
             wait++)
            usleep(1000);
        walk_passing_by(c, tree, "", below_the_root, "", &entered, &records);
        read_ahead_figures figures = read_ahead_figures_now();
        printf("%d %llu %llu\n%s", entered, (unsigned long long)figures.listings_taken,
               (unsigned long long)figures.taken_from_workers, records.c_str());
        fflush(stdout);
        _exit(0);
    });
    passing_run run = {-1, 0, 0, ""};
    int told = 0;
    if (child.status == 0 &&
        sscanf(child.output.c_str(), "%d %llu %llu\n%n", &run.entered, &run.taken, &run.by_workers, &told) == 3)
        run.records = child.output.substr((size_t)told);
    return run;
}

using read_ahead_passing_by = temp_tree_test<passing_case>;

TEST_P(read_ahead_passing_by, takes_every_later_listing_from_the_read_ahead)
{
    const passing_case &c = GetParam();
    unsigned seed = 20261226;
    tree_of_four_levels(tree, 0, &seed);
    passing_run serial = walk_in_a_child(c, tree, "1");
    passing_run threaded = walk_in_a_child(c, tree, "8");
    ASSERT_EQ(serial.entered, c.entered) << "directories the walk with one thread entered";
    EXPECT_EQ(serial.taken, 0u) << "listings the walk with one thread took from the read-ahead";
    EXPECT_EQ(threaded.entered, c.entered) << "directories the walk with 8 threads entered";
    EXPECT_EQ(threaded.records, serial.records) << "what the walk with 8 threads found";
    EXPECT_EQ(threaded.taken, (unsigned long long)c.entered) << "listings taken from the read-ahead";
    EXPECT_GT(2 * threaded.by_workers, (unsigned long long)c.entered) << "listings the workers made";
}

// Subtrees hold 85 directories below the root, 21 on the second level, 5 on
// the third, and 1 on the fourth.
INSTANTIATE_TEST_SUITE_P(
    walks, read_ahead_passing_by,
    ::testing::Values(passing_case{"none_passed_by", {}, 341}, passing_case{"the_roots_first", {"0"}, 256},
                      passing_case{"the_roots_last", {"3"}, 256}, passing_case{"one_on_the_second_level", {"1.2"}, 320},
                      passing_case{"one_on_the_third_level", {"2.1.3"}, 336},
                      passing_case{"one_on_the_last_level", {"2.1.3.3"}, 340},
                      passing_case{"the_first_on_every_level", {"0", "1.0", "1.1.0", "1.1.1.0"}, 229},
                      passing_case{"several_on_each_level", {"0.0", "1", "2.3.0", "2.3.1", "3.0.0", "3.3"}, 199},
                      passing_case{"the_first_a_middle_and_the_last_on_every_level",
                                   {"0", "3", "1.0", "2.1", "1.3", "1.1.0", "1.1.2", "2.2.3", "2.0.1.0", "1.2.0.2",
                                    "2.0.1.3"},
                                   90}),
    case_name());

// A directory of more subdirectories than the read-ahead keeps track of
// at once (16,384): they are left to the search, and what the read-ahead
// took for them is given back. The memory in use once the read-ahead has
// stopped (its blocks kept for the next walk are not), beside what it was
// before the first search: the directory's listing and its nodes, 3 MB
// and more, are not to be left behind. The directory, `big`, lies beside
// another one in the root, and the walk asks for it only once the workers
// have listed both (the root with them), so that a worker, not the walk's
// thread, is the one that made its nodes and must give their blocks back.
[[noreturn]] void list_more_than_the_read_ahead_keeps(const std::string &tree)
{
    mkdir((tree + "/big").c_str(), 0755);
    for (int i = 0; i < 16400; i++)
        mkdir((tree + "/big/d" + std::to_string(i)).c_str(), 0755);
    mkdir((tree + "/small").c_str(), 0755);
    set_drives("C=" + tree);
    setenv("OSTREL_THREADS", "2", 1);
    size_t before = mallinfo2().uordblks;
    std::vector<std::string> below_the_root;
    search_records(tree, "", below_the_root);
    for (int wait = 0; wait < 10000 && read_ahead_figures_now().listings_made < 3; wait++)
        usleep(1000);
    uint64_t by_workers = read_ahead_figures_now().taken_from_workers;
    find_record record;
    int found = 0;
    for (int16_t code = find_first("\\big\\*.*", every_entry, &record); code == 0; code = find_next(&record))
        found += record.name[0] != '.';
    by_workers = read_ahead_figures_now().taken_from_workers - by_workers;
    read_ahead_stop();
    size_t after = mallinfo2().uordblks;
    bool given_back = after < before + pooled_block_bytes() + (1 << 20);
    fprintf(stderr, "%d found, %s, %s", found, by_workers == 1 ? "listed by a worker" : "listed by the walk",
            given_back ? "memory given back" : "memory kept");
    exit(0);
}

TEST(read_ahead_budget, gives_back_the_nodes_of_a_directory_it_cannot_keep)
{
    std::string tree = make_temp_tree();
    EXPECT_TRUE(exited_telling(run_in_child([&] { list_more_than_the_read_ahead_keeps(tree); }),
                               "^16400 found, listed by a worker, memory given back$"));
    remove_tree(tree);
}

}  // namespace
