// hostile_trees.h: real trees that try to make a walk count something twice, leave something out or leave the drive.
#ifndef TESTS_LINUX_HOSTILE_TREES_H
#define TESTS_LINUX_HOSTILE_TREES_H

#include <stdint.h>

#include <ostream>
#include <string>
#include <vector>

enum tree_needs { needs_nothing, needs_mount, needs_fuse };

// Every file of these trees is dated today (10 December 1990), so all that
// is counted lands in the first row.
struct hostile_tree {
    const char *name;
    void (*build)(const std::string &tree);
    tree_needs need;
    uint64_t bytes;     // what the walk must count, by the test's own arithmetic
    bool find_agrees;   // find -xdev counts the same (it cannot tell a bind mount)
    std::string drives; // OSTREL_DRIVES, {} for the tree
    int descriptors;    // the run's limit of open files; 0 for none
    // With threads on, the workers list most directories before the walk
    // gets to them: a tree wide enough that they always can (not a few
    // directories, nor a chain, where the walk lists the next one itself as
    // often as not).
    bool read_ahead_leads = false;
    int stack_kilobytes = 0;  // the run's stack limit (ulimit -s); 0 for the usual one
    // A directory holds more entries than one read of it: with threads on,
    // the workers look at parts of its reads.
    bool wide = false;
};

void PrintTo(const hostile_tree &tree, std::ostream *out);

extern const std::vector<hostile_tree> hostile_trees;

// Builds the tree in a fresh directory; false when what it needs (mounting,
// or serving a FUSE file system) is not allowed here, with the reason in `why`.
bool build_hostile_tree(const hostile_tree &tree, const std::string &directory, std::string &why);
// Unmounts what the tree mounted and removes it.
void remove_hostile_tree(const std::string &directory);

// The letters of the tree's drive setting, in order.
std::string drive_letters(const hostile_tree &tree);

#endif
