// hostile_trees.h: real trees that try to make a walk count something twice, leave something out or leave the drive, and what a run over each must show.
#ifndef TESTS_LINUX_HOSTILE_TREES_H
#define TESTS_LINUX_HOSTILE_TREES_H

#include "tests/linux/temp_tree_test.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <stdint.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// What a tree needs beyond building files: mounting inside it (on {}/mnt),
// serving a FUSE file system (on {}/fuse), or, as root, who reads every
// directory, running the program as another user.
enum tree_needs { needs_nothing, needs_mount, needs_fuse, needs_other_user };

// Every file of these trees is dated today (10 December 1990) unless a
// case says otherwise, and each run types the drive letters and ESC.
struct hostile_tree {
    const char *name;
    void (*build)(const std::string &tree);
    tree_needs need;
    // What the walk must count in each row (0 for 1 day, 12 for the oldest),
    // by the test's own arithmetic; the total is their sum.
    std::map<int, uint64_t> bytes;
    bool find_agrees;             // find -xdev counts the same (it cannot tell a bind mount)
    std::string drives = "C={}";  // OSTREL_DRIVES, {} for the tree
    int descriptors = 0;          // the run's limit of open files; 0 for none
    int stack_kilobytes = 0;      // the run's stack limit (ulimit -s); 0 for the usual one
    // With threads on, the workers list most directories before the walk
    // gets to them: a tree wide enough that they always can (not a few
    // directories, nor a chain, where the walk lists the next one itself as
    // often as not).
    bool read_ahead_leads = false;
    // A directory holds more entries than one read of it: with threads on,
    // the workers look at parts of its reads.
    bool wide = false;
    int status = 0;          // 2 when something could not be read
    const char *errors = "";  // what the run says, {} for the tree
    // Served slowly: with threads on, the CPUs sit idle while the workers
    // wait, so more workers start.
    bool slow = false;
};

extern const std::vector<hostile_tree> hostile_trees;

// Builds the tree in a fresh directory; false when what it needs is not
// to be had here, with the reason in `why`.
bool build_hostile_tree(const hostile_tree &tree, const std::string &directory, std::string &why);
// Unmounts what the tree mounted and removes it.
void remove_hostile_tree(const std::string &directory);

// A hostile tree's case with the tree built before the test, or the test
// skipped, with the reason, where this machine does not have what the tree
// needs.
class hostile_tree_test : public temp_tree_test<hostile_tree, remove_hostile_tree> {
protected:
    void SetUp() override
    {
        temp_tree_test::SetUp();
        std::string why;
        if (!build_hostile_tree(GetParam(), tree, why))
            GTEST_SKIP() << why;
    }
};

// A mount namespace of the process's own, so that what it mounts goes
// with it. Taken before any directory is opened: a descriptor opened before
// sees the mounts of the namespace it was opened in.
bool own_mounts(void);

// What find adds up over the files of `directories`, not crossing into
// another file system, a file of several hard links once: the bytes, and
// how many files.
std::pair<uint64_t, uint64_t> find_sum(const std::vector<std::string> &directories);
// The directories of a drive setting, in order.
std::vector<std::string> drive_directories(const std::string &drives);

// The letters of the tree's drive setting, in order.
std::string drive_letters(const hostile_tree &tree);

#endif
