// search_test.cpp: find_first/find_next and their records on real directories, with links and mounts swapped in, and the set of hard links met.
#include "dosapi/dosapi.h"
#include "dosapi/host.h"
#include "dosapi/linux/entries.h"
#include "dosapi/linux/hard_links.h"
#include "survey/directory_walk.h"
#include "tests/linux/hostile_trees.h"
#include "tests/linux/temp_tree_test.h"
#include "tests/support/case_name.h"
#include "tests/support/process.h"
#include "tests/support/search_codes.h"
#include "tests/support/survey_scenarios.h"
#include "tests/support/trees.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using ::operator<<;  // a row shows as its name

// Entries gone between the listing and the look at them (another user's
// rm while the walk goes on): passed over, neither counted nor an error.
[[noreturn]] void look_at_vanished_entries(const std::string &tree)
{
    int directory = open(tree.c_str(), O_RDONLY | O_DIRECTORY);
    unlink((tree + "/a").c_str());
    rmdir((tree + "/d").c_str());
    drive_mount mount = {};
    entry_facts facts;
    fprintf(stderr, "%d %d %d %d", look_at_entry(directory, "a", DT_REG, false, mount, &facts),
            look_at_entry(directory, "a", DT_UNKNOWN, false, mount, &facts),
            look_at_entry(directory, "d", DT_DIR, true, mount, &facts),
            look_at_entry(directory, "b", DT_REG, false, mount, &facts));
    exit(0);
}

// Searches dropped half-way, more than the backend keeps at once: every new
// one still starts, and the oldest, closed to make room, just ends.
[[noreturn]] void drop_many_searches(const std::string &tree)
{
    set_drives("C=" + tree);
    find_record first, record;
    int started = find_first("\\*.*", every_entry, &first) == 0;
    for (int i = 0; i < 100; i++)
        started += find_first("\\*.*", every_entry, &record) == 0;
    fprintf(stderr, "started %d, oldest goes on: %d, newest goes on: %d", started, find_next(&first) == 0,
            find_next(&record) == 0);
    exit(0);
}

[[noreturn]] void search_missing_directory(const std::string &tree)
{
    set_drives("C=" + tree);
    find_record record;
    fprintf(stderr, "%d %d", find_first("\\missing\\*.*", every_entry, &record), find_first("\\a\\*.*", every_entry, &record));
    exit(0);
}

// Searches one after another, each listing what its own path holds however
// much text it shares with the path searched before it; a path with a name
// "." or ".." or an empty one is not found. Each directory holds one entry
// besides its dot entries, so the order of a listing does not matter.
[[noreturn]] void search_one_after_another(const std::string &tree)
{
    for (const char *directory : {"d", "d/x", "dx", "dx/y"})
        make_directory(tree + "/" + directory);
    make_file(tree + "/d/x/f1", 1, local_noon(1990, 12, 10));
    make_file(tree + "/dx/y/f2", 1, local_noon(1990, 12, 10));
    set_drives("C=" + tree);
    setenv("OSTREL_THREADS", "1", 1);
    std::string results;
    for (const char *pattern : {"\\d\\x\\*.*", "\\dx\\*.*", "\\d\\*.*", "\\dx\\y\\*.*", "\\d\\x\\*.*",
                                "\\d\\x\\..\\*.*", "\\.\\*.*", "\\d\\\\*.*", "\\d\\x\\*.*"}) {
        find_record record;
        int16_t found = find_first(pattern, every_entry, &record);
        for (; found == 0; found = find_next(&record))
            if (record.name[0] != '.')
                results += std::string(record.name) + " ";
        results += std::to_string(found) + ",";
    }
    fprintf(stderr, "%s", results.c_str());
    exit(0);
}

// A drive whose directory is / itself: a pattern beginning with a slash is
// an entry's whole path, one slash before its first name. The root is the
// tree, made / by chroot; `threads` lists by the search alone or the
// read-ahead's workers. The names each listing gives, sorted.
[[noreturn]] void exclude_whole_paths_below_slash(const std::string &tree, const char *threads)
{
    if (chroot(tree.c_str()) != 0 || chdir("/") != 0) {
        fprintf(stderr, "chroot: %s", strerror(errno));
        exit(1);
    }
    set_drives("C=/");
    setenv("OSTREL_THREADS", threads, 1);
    for (const char *pattern : {"/d/x", "/e/", "/a/", "//b"})
        host_exclude(pattern);
    std::string results;
    for (const char *pattern : {"\\*.*", "\\d\\*.*"}) {
        std::vector<std::string> names;
        find_record record;
        for (int16_t found = find_first(pattern, every_entry, &record); found == 0; found = find_next(&record))
            if (record.name[0] != '.')
                names.push_back(record.name);
        std::sort(names.begin(), names.end());
        for (const std::string &name : names)
            results += name + " ";
        results += ",";
    }
    fprintf(stderr, "%s", results.c_str());
    // Without the exit handlers: in the chroot there is no /proc for a leak
    // checker's to read.
    _exit(0);
}

class directory_search : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree = make_temp_tree();
        for (const char *name : {"a", "b", "c"})
            make_file(tree + "/" + name, 1, local_noon(1990, 12, 10));
    }
    void TearDown() override { remove_tree(tree); }
    std::string tree;
};

TEST_F(directory_search, entries_vanishing_after_the_listing_are_passed_over)
{
    make_directory(tree + "/d");
    EXPECT_TRUE(exited_telling(run_in_child([&] { look_at_vanished_entries(tree); }), "^-1 -1 -1 0$"));
}

TEST_F(directory_search, searches_dropped_half_way_make_room_for_new_ones)
{
    EXPECT_TRUE(exited_telling(run_in_child([&] { drop_many_searches(tree); }),
                               "^started 101, oldest goes on: 0, newest goes on: 1$"));
}

TEST_F(directory_search, missing_directory_and_a_file_fail_as_path_not_found)
{
    EXPECT_TRUE(exited_telling(run_in_child([&] { search_missing_directory(tree); }), "^3 3$"));
}

TEST_F(directory_search, paths_sharing_text_and_names_that_leave_the_level)
{
    EXPECT_TRUE(exited_telling(run_in_child([&] { search_one_after_another(tree); }),
                               "^f1 18,y 18,x 18,f2 18,f1 18,3,3,3,f1 18,$"));
}

TEST_F(directory_search, whole_paths_excluded_on_a_drive_of_slash)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may chroot, which makes the tree / for the drive's directory";
    make_file(tree + "/d/x", 1, local_noon(1990, 12, 10));
    make_file(tree + "/d/y", 1, local_noon(1990, 12, 10));
    make_file(tree + "/e/z", 1, local_noon(1990, 12, 10));
    for (const char *threads : {"1", "8"}) {
        SCOPED_TRACE(threads);
        EXPECT_TRUE(exited_telling(run_in_child([&] { exclude_whole_paths_below_slash(tree, threads); }),
                                   "^a b c d ,y ,$"));
    }
}

// The shared table of find first's results, on a real directory.
[[noreturn]] void tell_search_code(const search_code_case &c, const std::string &tree)
{
    for (const std::string &path : c.tree) {
        if (path.back() == '/')
            make_directory(tree + "/" + path.substr(0, path.size() - 1));
        else
            make_file(tree + "/" + path, 1, local_noon(1990, 12, 10));
    }
    set_drives("C=" + tree);
    find_record record;
    fprintf(stderr, "%d", find_first(c.pattern, every_entry, &record));
    exit(0);
}

using linux_search_codes = temp_tree_test<search_code_case>;

TEST_P(linux_search_codes, find_first_returns)
{
    const search_code_case &c = GetParam();
    if (!c.drive_exists)
        GTEST_SKIP() << "a table with no valid drive is refused at start, so the current drive is always valid";
    EXPECT_TRUE(exited_telling(run_in_child([&] { tell_search_code(c, tree); }), "^" + std::to_string(c.code) + "$"));
}

INSTANTIATE_TEST_SUITE_P(cases, linux_search_codes, ::testing::ValuesIn(search_code_cases),
                         case_name());

// The drive is <tree>/drive: real/sub/inside, real/top, and a chain of 100
// directories "deep", deeper than the search keeps open; beside it, off the
// drive, outside/sub/outside and outside/far.
void build_drive_and_outside(const std::string &tree)
{
    make_deep_chain(tree + "/drive", "deep", 100, "f", 1, local_noon(1990, 12, 10));
    make_file(tree + "/drive/real/sub/inside", 1, local_noon(1990, 12, 10));
    make_file(tree + "/drive/real/top", 1, local_noon(1990, 12, 10));
    make_file(tree + "/outside/sub/outside", 1, local_noon(1990, 12, 10));
    make_file(tree + "/outside/far", 1, local_noon(1990, 12, 10));
}

void link_beside_real(const std::string &tree)
{
    symlink("../outside", (tree + "/drive/link").c_str());
}

// Another user's rename: "real" goes aside and a link to the outside takes
// its name, between a listing and the next search.
void swap_real_for_a_link(const std::string &tree)
{
    rename((tree + "/drive/real").c_str(), (tree + "/drive/aside").c_str());
    symlink("../outside", (tree + "/drive/real").c_str());
}

// Another user's rename after start-up: the drive's own directory goes
// aside and a link to the outside takes its name.
void swap_the_drive_for_a_link(const std::string &tree)
{
    rename((tree + "/drive").c_str(), (tree + "/aside").c_str());
    symlink("outside", (tree + "/drive").c_str());
}

// Another user's rename after start-up, one level up: the directory
// holding the drive goes aside and a link takes its name, to a directory
// that holds a "drive" of its own.
void swap_the_drive_s_parent_for_a_link(const std::string &tree)
{
    make_file(tree + "/outside/drive/elsewhere", 1, local_noon(1990, 12, 10));
    rename(tree.c_str(), (tree + ".aside").c_str());
    symlink((tree + ".aside/outside").c_str(), tree.c_str());
}

// Links that stay on the drive: followed, what they lead to would count twice.
void link_inside_beside_real(const std::string &tree)
{
    symlink("real", (tree + "/drive/inside").c_str());
}

void swap_real_for_a_link_inside(const std::string &tree)
{
    rename((tree + "/drive/real").c_str(), (tree + "/drive/aside").c_str());
    symlink("aside", (tree + "/drive/real").c_str());
}

bool mounting_allowed(void)
{
    std::string tree = make_temp_tree();
    process_result child =
        run_in_child([&] { _exit(own_mounts() && mount("ostrel-test", tree.c_str(), "tmpfs", 0, 0) == 0 ? 0 : 1); });
    remove_tree(tree);
    return child.status == 0;
}

// Another file system over "real", holding a file "mounted".
void mount_tmpfs_on_real(const std::string &tree)
{
    if (mount("ostrel-test", (tree + "/drive/real").c_str(), "tmpfs", 0, 0) != 0)
        exit(3);
    make_file(tree + "/drive/real/mounted", 1, local_noon(1990, 12, 10));
}

// The drive's own "real" mounted again inside it, as "again".
void bind_real_again(const std::string &tree)
{
    make_directory(tree + "/drive/again");
    if (mount((tree + "/drive/real").c_str(), (tree + "/drive/again").c_str(), 0, MS_BIND, 0) != 0)
        exit(3);
}

// openat2 fails in this process from now on as on a kernel without it, so
// that the search opens directories as it does there.
void hide_openat2(void)
{
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {(unsigned short)(sizeof filter / sizeof filter[0]), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        exit(4);
}

// The look at an entry fails in this process from now on as one denied
// would: its statx, told by the flags only that look makes.
void deny_looks_at_entries(void)
{
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_statx, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[2])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {(unsigned short)(sizeof filter / sizeof filter[0]), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        exit(4);
}

// A directory four names of 250 bytes below the drive's, of files that
// cannot be looked at and one whose path is too long to match against an
// exclusion without memory: the listing ends as memory running out,
// whichever of them it gives first, never as a directory left unread.
// `threads` lists by the search alone or the read-ahead's workers. Find
// first's code for each level, the drive's first.
[[noreturn]] void exclusion_without_memory_among_failures(const std::string &tree, const char *threads)
{
    std::string directory = tree, pattern;
    for (char letter : {'a', 'b', 'c', 'd'}) {
        directory += "/" + std::string(250, letter);
        pattern += "\\" + std::string(250, letter);
    }
    for (char letter = 'a'; letter <= 'z'; letter++)
        make_file(directory + "/" + letter, 1, local_noon(1990, 12, 10));
    make_file(directory + "/" + std::string(30, 'x'), 1, local_noon(1990, 12, 10));
    set_drives("C=" + tree);
    setenv("OSTREL_THREADS", threads, 1);
    setenv("OSTREL_EXCLUDE_MEMORY", "0", 1);
    host_exclude("*/nothing");
    deny_looks_at_entries();
    std::string results;
    for (size_t length = 0; length <= pattern.size(); length += 251) {
        find_record record;
        int16_t found = find_first((pattern.substr(0, length) + "\\*.*").c_str(), every_entry, &record);
        while (found == 0)
            found = find_next(&record);
        results += std::to_string(found) + " ";
    }
    fprintf(stderr, "%s", results.c_str());
    exit(0);
}

TEST_F(directory_search, memory_out_while_matching_outweighs_entries_not_looked_at)
{
    for (const char *threads : {"1", "8"}) {
        SCOPED_TRACE(threads);
        EXPECT_TRUE(exited_telling(run_in_child([&] { exclusion_without_memory_among_failures(tree, threads); }),
                                   "^5 18 18 18 8 $"));
    }
}

struct swap_case {
    const char *name;
    const char *listed_before;  // a search read to its end before the swap, or ""
    void (*swap)(const std::string &tree);
    const char *pattern;
    const char *result;  // find first's code, then the names found, sorted, dots left out
    // With threads, a listing read ahead before the swap may be what is
    // found: a regular expression of what may be found then.
    const char *read_ahead;
    // What is found where the kernel has no openat2; 0 for a mount point
    // named in the pattern, which only openat2 refuses (the listings leave
    // mount points out).
    const char *without_openat2;
    tree_needs need;
    // A directory walked whole before the swap, after `listed_before`, as a
    // survey walks it ("\\" for the drive's), or "".
    const char *walked_before = "";
};

// What a search of `pattern` finds in `tree` after `listed_before` was
// listed, `walked_before` walked and `swap` ran.
[[noreturn]] void search_after_a_swap(const swap_case &c, const std::string &tree, const char *threads,
                                      bool without_openat2)
{
    build_drive_and_outside(tree);
    if (c.need == needs_mount && !own_mounts())
        exit(3);
    if (without_openat2)
        hide_openat2();
    set_drives("C=" + tree + "/drive");
    setenv("OSTREL_THREADS", threads, 1);
    current_drive();  // the drive table is built at start-up, before any swap
    find_record record;
    if (*c.listed_before)
        for (int16_t found = find_first(c.listed_before, every_entry, &record); found == 0; found = find_next(&record))
            ;
    if (*c.walked_before) {
        host_report_unshown();
        walk_directory(c.walked_before);
    }
    c.swap(tree);
    std::vector<std::string> names;
    int16_t code = find_first(c.pattern, every_entry, &record);
    for (int16_t found = code; found == 0; found = find_next(&record))
        if (strcmp(record.name, ".") != 0 && strcmp(record.name, "..") != 0)
            names.push_back(record.name);
    std::sort(names.begin(), names.end());
    std::string told = std::to_string(code) + ":";
    for (const std::string &name : names)
        told += " " + name;
    fprintf(stderr, "%s", told.c_str());
    exit(0);
}

using link_swap = temp_tree_test<swap_case>;

// Each run in a tree of its own.
TEST_P(link_swap, never_leads_off_the_drive)
{
    const swap_case &c = GetParam();
    if (c.need == needs_mount && !mounting_allowed())
        GTEST_SKIP() << "this machine lets no file system be mounted here";
    EXPECT_TRUE(exited_telling(run_in_child([&] { search_after_a_swap(c, tree + "/1", "1", false); }),
                               std::string("^") + c.result + "$"));
    EXPECT_TRUE(exited_telling(run_in_child([&] { search_after_a_swap(c, tree + "/8", "8", false); }),
                               std::string("^") + c.read_ahead + "$"))
        << "with 8 threads";
    if (c.without_openat2) {
        EXPECT_TRUE(exited_telling(run_in_child([&] { search_after_a_swap(c, tree + "/without-openat2", "1", true); }),
                                   std::string("^") + c.without_openat2 + "$"))
            << "without openat2";
    }
}

INSTANTIATE_TEST_SUITE_P(
    races, link_swap,
    ::testing::Values(
        swap_case{"link_named_in_the_pattern", "", link_beside_real, "\\link\\*.*", "3:", "3:", "3:", needs_nothing},
        swap_case{"link_as_a_parent_in_the_pattern", "", link_beside_real, "\\link\\sub\\*.*", "3:", "3:", "3:",
                  needs_nothing},
        swap_case{"drive_swapped_after_start_up", "", swap_the_drive_for_a_link, "\\*.*", "3:", "3:", "3:",
                  needs_nothing},
        swap_case{"drive_s_parent_swapped_after_start_up", "", swap_the_drive_s_parent_for_a_link, "\\*.*", "3:",
                  "3:", "3:", needs_nothing},
        // A survey opens the drive's directory anew by the path the table
        // resolved: the next one after the swap reads nothing, with threads
        // or without, rather than the directory moved aside.
        swap_case{"drive_swapped_between_two_surveys", "", swap_the_drive_for_a_link, "\\*.*", "3:", "3:", "3:",
                  needs_nothing, "\\"},
        // The drive's directory stays open while its chain is walked, however
        // deep: the walk comes back up to the directory it started in.
        swap_case{"drive_swapped_while_a_chain_below_it_was_walked", "", swap_the_drive_for_a_link,
                  "\\real\\*.*", "0: sub top", "0: sub top", "0: sub top", needs_nothing, "\\deep\\"},
        swap_case{"directory_swapped_after_its_parent_was_listed", "\\*.*", swap_real_for_a_link, "\\real\\*.*",
                  "3:", "(3:|0: sub top)", "3:", needs_nothing},
        // The directory was open when it was moved aside: its own subdirectory
        // is listed, still on the drive, never the link's.
        swap_case{"parent_swapped_after_it_was_listed", "\\real\\*.*", swap_real_for_a_link, "\\real\\sub\\*.*",
                  "0: inside", "0: inside", "0: inside", needs_nothing},
        swap_case{"link_inside_the_drive_named_in_the_pattern", "", link_inside_beside_real, "\\inside\\*.*", "3:",
                  "3:", "3:", needs_nothing},
        swap_case{"link_inside_the_drive_as_a_parent_in_the_pattern", "", link_inside_beside_real,
                  "\\inside\\sub\\*.*", "3:", "3:", "3:", needs_nothing},
        swap_case{"directory_swapped_for_a_link_inside_the_drive", "\\*.*", swap_real_for_a_link_inside,
                  "\\real\\*.*", "3:", "(3:|0: sub top)", "3:", needs_nothing},
        swap_case{"tmpfs_mounted_on_the_directory_named_in_the_pattern", "", mount_tmpfs_on_real, "\\real\\*.*",
                  "3:", "3:", 0, needs_mount},
        swap_case{"bind_mount_inside_the_drive_as_a_parent_in_the_pattern", "", bind_real_again,
                  "\\again\\sub\\*.*", "3:", "3:", 0, needs_mount},
        swap_case{"tmpfs_mounted_after_its_parent_was_listed", "\\*.*", mount_tmpfs_on_real, "\\real\\*.*", "3:",
                  "(3:|0: sub top)", 0, needs_mount}),
    case_name());

// The files of several links met in a run, in the order the walk meets
// them: runs of `count` inodes from `first_inode` on one device.
struct files_met {
    uint64_t device, first_inode;
    int count;
};

struct link_case {
    const char *name;
    std::vector<files_met> met;
    // What first_link says to each, in runs: "1x600 0x2" for 600 files met
    // for the first time, then two met before.
    const char *firsts;
};

// In a child: the set of files met is the process's own, from its first search on.
[[noreturn]] void tell_first_links(const link_case &c)
{
    std::string said, told;
    for (const files_met &files : c.met)
        for (int i = 0; i < files.count; i++)
            said += std::to_string(first_link(files.device, files.first_inode + (uint64_t)i));
    for (size_t at = 0, end; at < said.size(); at = end) {
        end = said.find_first_not_of(said[at], at);
        end = end == std::string::npos ? said.size() : end;
        told += std::string(told.empty() ? "" : " ") + said[at] + "x" + std::to_string(end - at);
    }
    fprintf(stderr, "%s", told.c_str());
    exit(0);
}

class hard_link_set : public ::testing::TestWithParam<link_case> {};

TEST_P(hard_link_set, knows_each_file_met_before)
{
    const link_case &c = GetParam();
    EXPECT_TRUE(exited_telling(run_in_child([&] { tell_first_links(c); }), std::string("^") + c.firsts + "$"));
}

// Device numbers as the kernel makes them: 8:1 and 8:2, two partitions of one disk.
const uint64_t sda1 = 0x801, sda2 = 0x802;

// Snapshots of one file system, each on a device of its own (0:40, 0:41,
// ...) and holding the same 100 inodes, all met once and then all again.
std::vector<files_met> snapshots_met_twice(int snapshots)
{
    std::vector<files_met> met;
    for (int pass = 0; pass < 2; pass++)
        for (int i = 0; i < snapshots; i++)
            met.push_back({(uint64_t)(40 + i), 256, 100});
    return met;
}

INSTANTIATE_TEST_SUITE_P(
    files, hard_link_set,
    ::testing::Values(
        link_case{"one_file_met_twice", {{sda1, 12, 1}, {sda1, 12, 1}}, "1x1 0x1"},
        link_case{"same_inode_on_two_file_systems", {{sda1, 12, 1}, {sda2, 12, 1}, {sda2, 12, 1}, {sda1, 12, 1}},
                  "1x2 0x2"},
        // More than the set starts with room for: it grows on the way, and
        // neighbouring inodes of one device meet in its slots.
        link_case{"600_files_then_each_again", {{sda1, 5000, 600}, {sda1, 5000, 600}}, "1x600 0x600"},
        link_case{"the_same_100_inodes_on_20_snapshots_then_each_again", snapshots_met_twice(20), "1x2000 0x2000"}),
    case_name());

// A record holds a name of up to 1,024 bytes whole; a longer one is never
// copied, and the search notes its directory as not read whole.
TEST(find_record_names, up_to_1024_bytes_whole_longer_ones_refused)
{
    entry_facts file = {1, 0, 0, 0, entry_file, true, false};
    for (size_t length : {255, 256, 765, 1024}) {
        find_record record;
        std::string name(length, 'n');
        shown_entry shown;
        shape_entry(file, name.c_str(), &shown);
        EXPECT_EQ(show_entry(shown, name.c_str(), every_entry, &record), 0) << length;
        EXPECT_EQ(record.name, name) << length;
    }
    for (size_t length : {1025, 4095}) {
        find_record record;
        memset(record.name, 'x', sizeof record.name);
        std::string name(length, 'n');
        shown_entry shown;
        shape_entry(file, name.c_str(), &shown);
        EXPECT_EQ(show_entry(shown, name.c_str(), every_entry, &record), dos_path_not_found) << length;
        EXPECT_EQ(record.name[0], 'x') << length << ": nothing copied";
    }
}

}  // namespace
