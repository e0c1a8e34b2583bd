// browse_tree.h: every directory of a scan kept for browsing, per directory and never per file: its name once, its whole subtree's age table packed, and where its subtree starts.
#ifndef SURVEY_HOST_BROWSE_TREE_H
#define SURVEY_HOST_BROWSE_TREE_H

#include "survey/directory_totals.h"

#include <stddef.h>
#include <stdint.h>

// The directories are kept in the order their walk ended, children before
// their parent, so a directory's subtree is the run of directories just
// before it, back to where it starts. A tree is all zero when empty.
struct tree_directory {
    uint64_t packed_at;      // its name (NUL-terminated), then its table, in the
                             // packed bytes
    uint32_t subtree_start;  // the first directory of its subtree; its own index
                             // when it has none
    uint8_t drive;           // 1 for A
    uint8_t complete;        // everything below it was read
};
// What a level of the walk has gathered while its parent is not yet kept.
struct tree_level {
    uint32_t first;  // subtree_start of its first directory
    bool started;
    uint64_t bytes, files;  // the subtrees of its directories kept so far
};
struct scan_tree {
    tree_directory **directory_blocks;
    size_t directory_count, directory_block_count;
    uint8_t **byte_blocks;
    size_t byte_block_count, bytes_used;  // bytes_used in the last block
    tree_level *levels;
    size_t level_count;
    uint64_t own_bytes,
        own_files;  // the directories' own files, summed as they are kept
    bool tallied;   // set before the first directory: each keeps its old tally
                    // too, two numbers more
};

// A directory whose walk ended: `name` its last name as the host spells it
// (the drive's directory for depth 0), `table` over its whole subtree, and
// `old` its old tally, kept when the tree is tallied. False when memory
// ran out; the tree is then no longer to be browsed.
bool tree_add(scan_tree *tree, uint16_t drive, const char *name, size_t length, size_t depth, const age_table &table,
              const old_tally &old, bool complete);
void tree_free(scan_tree *tree);

// Every directory is 0 to tree_size - 1; tree_size itself stands for the
// top, whose children are the drives' directories.
inline size_t tree_size(const scan_tree *tree)
{
    return tree->directory_count;
}
enum : size_t { tree_none = (size_t)-1 };
const tree_directory &tree_at(const scan_tree *tree, size_t index);
const char *tree_name(const scan_tree *tree, size_t index);
void tree_table(const scan_tree *tree, size_t index, age_table *table);
// Its old tally over its whole subtree; all zero when the tree is not tallied.
old_tally tree_old(const scan_tree *tree, size_t index);
// The children of `parent` (the top too), last kept first: the last, then
// each one before the one given, tree_none after the first.
size_t tree_last_child(const scan_tree *tree, size_t parent);
size_t tree_child_before(const scan_tree *tree, size_t parent, size_t child);
// The child of `parent` named `name` (a drive's directory at the top), or
// tree_none.
size_t tree_child_named(const scan_tree *tree, size_t parent, const char *name);

#endif
