// hostile_trees.cpp: the hostile trees: deep, oddly named, bind-mounted, wide at each level, 26 drives, few descriptors.
#include "hostile_trees.h"

#include "ostrel_process.h"

#include <stdio.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int64_t today = local_noon(1990, 12, 10);

// 17 levels of 255-byte names: the deepest path is 4,352 bytes, past PATH_MAX.
void deep_255_byte_names(const std::string &tree)
{
    make_deep_chain(tree, std::string(255, 'n'), 17, "f", 1000000, today);
}

void deep_2500_one_letter_levels(const std::string &tree)
{
    make_deep_chain(tree, "a", 2500, "f", 1000, today);
}

// No Linux name holds a slash, so a backslash in a name can stand for it.
void backslashes_in_names(const std::string &tree)
{
    make_file(tree + "/back\\slash/lost", 2000000, today);
    make_file(tree + "/back/slash/kept", 1000000, today);
    make_file(tree + "/\\/x", 4000000, today);
    make_file(tree + "/a\\\\b\\/c\\d/y", 8000000, today);
}

// Every byte but NUL and '/' in one name (254 bytes), and the same backwards.
void every_byte_value_in_names(const std::string &tree)
{
    std::string forwards, backwards;
    for (int byte = 1; byte < 256; byte++)
        if (byte != '/')
            forwards += (char)byte;
    backwards.assign(forwards.rbegin(), forwards.rend());
    make_file(tree + "/" + forwards + "/" + forwards, 1000000, today);
    make_file(tree + "/" + forwards + "/" + backwards + "/" + forwards, 2000000, today);
}

// The same file system mounted again inside the drive: its data once only.
void bind_mount_of_the_same_file_system(const std::string &tree)
{
    make_file(tree + "/data/file", 2000000, today);
    make_directory(tree + "/again");
    mount((tree + "/data").c_str(), (tree + "/again").c_str(), 0, MS_BIND, 0);
}

// Each drive: a chain 20 deep, every directory of it with a side directory,
// each directory holding a file of 1,000 bytes (41 per drive).
void twenty_six_deep_drives(const std::string &tree)
{
    for (char letter = 'a'; letter <= 'z'; letter++) {
        std::string at = tree + "/" + letter;
        for (int level = 0; level <= 20; level++) {
            make_file(at + "/f", 1000, today);
            if (level < 20)
                make_file(at + "/side/f", 1000, today);
            at += "/deeper";
        }
    }
}

// A chain 200 deep whose every level holds 20 empty directories besides
// the next level, half made before it and half after, each level's names
// its own: in whatever order a level lists them (the order they were made,
// or a hash of their names), some come after the level below. A walk depth
// first enters those only on its way back up, and until then the
// read-ahead would keep a descriptor for every level; it holds the
// listings of those too, up to its limit, and then the walk lists most of
// the chain itself. Each directory holds a file of 1,000 bytes.
void wide_levels_200_deep(const std::string &tree)
{
    std::string at = tree;
    for (int level = 0; level < 200; level++) {
        std::string here = at;
        make_file(here + "/f", 1000, today);
        for (int side = 0; side < 20; side++) {
            if (side == 10) {
                at = here + "/d" + std::to_string(level);
                make_directory(at);
            }
            make_file(here + "/s" + std::to_string(level) + "." + std::to_string(side) + "/f", 1000, today);
        }
    }
}

std::string twenty_six_drives(void)
{
    std::string drives;
    for (char letter = 'a'; letter <= 'z'; letter++)
        drives += std::string(drives.empty() ? "" : ":") + (char)(letter - 32) + "={}/" + letter;
    return drives;
}

}  // namespace

void PrintTo(const hostile_tree &tree, std::ostream *out)
{
    *out << tree.name;
}

const std::vector<hostile_tree> hostile_trees = {
    {"deep_255_byte_names_past_path_max", deep_255_byte_names, needs_nothing, 17000000, true, "C={}", 0},
    {"deep_2500_one_letter_levels", deep_2500_one_letter_levels, needs_nothing, 2500000, true, "C={}", 0, true},
    {"deep_2500_levels_with_16_descriptors", deep_2500_one_letter_levels, needs_nothing, 2500000, true, "C={}", 16},
    {"backslashes_in_names", backslashes_in_names, needs_nothing, 15000000, true, "C={}", 0},
    {"every_byte_value_in_names", every_byte_value_in_names, needs_nothing, 3000000, true, "C={}", 0},
    {"bind_mount_of_the_same_file_system", bind_mount_of_the_same_file_system, needs_mount, 2000000, false, "C={}",
     0},
    {"wide_levels_200_deep_with_256_descriptors", wide_levels_200_deep, needs_nothing, 200 * 21000, true, "C={}",
     256},
    {"twenty_six_drives_with_16_descriptors", twenty_six_deep_drives, needs_nothing, 26 * 41000, true,
     twenty_six_drives(), 16},
};

bool build_hostile_tree(const hostile_tree &tree, const std::string &directory, std::string &why)
{
    tree.build(directory);
    if (tree.need != needs_mount)
        return true;
    struct stat inside, outside;
    if (stat((directory + "/again/file").c_str(), &inside) == 0 && stat((directory + "/data/file").c_str(), &outside) == 0 &&
        inside.st_ino == outside.st_ino)
        return true;
    why = "this machine lets no directory be bind-mounted here";
    return false;
}

void remove_hostile_tree(const std::string &directory)
{
    umount2((directory + "/again").c_str(), MNT_DETACH);
    remove_tree(directory);
}

std::string drives_in(const hostile_tree &tree, const std::string &directory)
{
    std::string drives = tree.drives;
    for (size_t at; (at = drives.find("{}")) != std::string::npos;)
        drives.replace(at, 2, directory);
    return drives;
}

std::string drive_letters(const hostile_tree &tree)
{
    std::string letters;
    for (size_t at = 0; at < tree.drives.size(); at = tree.drives.find(':', at) + 1) {
        letters += tree.drives[at];
        if (tree.drives.find(':', at) == std::string::npos)
            break;
    }
    return letters;
}
