// trees.h: real trees in a temporary directory with exact sizes and dates, directories listed, files read whole, and the drive settings that name them.
#ifndef TESTS_SUPPORT_TREES_H
#define TESTS_SUPPORT_TREES_H

#include <stdint.h>

#include <string>
#include <vector>

// What names the temporary directories of one run of the suite: the
// process that started the test program (CTest, for the whole run), so that
// a check after the run finds any left behind by that run alone.
std::string temp_run_tag(void);
// A fresh directory in `in` that everyone may read, and its removal with everything below it, at any depth.
std::string make_temp_tree(const std::string &in = "/tmp");
void remove_tree(const std::string &path);

// A file of exactly `size` bytes (sparse: nothing is written) modified at
// `modified`; missing parent directories are made.
void make_file(const std::string &path, uint64_t size, int64_t modified);
void make_directory(const std::string &path);
void set_modified(const std::string &path, int64_t modified);
// `levels` directories named `name`, each inside the one before, below
// `directory`, each holding a file `file_name` of `size` bytes modified at
// `modified`. Built relative to each parent, so the path may be far longer
// than PATH_MAX.
void make_deep_chain(const std::string &directory, const std::string &name, int levels,
                     const std::string &file_name, uint64_t size, int64_t modified);

// What `directory` holds, "." and ".." left out, sorted; empty when it
// cannot be read.
std::vector<std::string> names_in(const std::string &directory);
// The bytes of the file at `path`; empty when it cannot be read.
std::string file_bytes(const std::string &path);

// `text` with every "{}" replaced by `tree`: tables name paths of a tree
// that each case makes afresh.
std::string with_tree(std::string text, const std::string &tree);

// One item of a drive setting as OSTREL_DRIVES takes it ("C=/tmp:D=/usr"):
// the letter in upper case, and the directory as written.
struct drive_item {
    char letter;
    std::string directory;
};
std::vector<drive_item> drive_items(const std::string &drives);
// The drive table of the Linux backend when it starts in this process, as
// OSTREL_DRIVES gives it.
void set_drives(const std::string &drives);

#endif
