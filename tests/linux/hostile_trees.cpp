// hostile_trees.cpp: the hostile trees: deep, oddly named, linked, mounted, served by FUSE, locked, wide, few descriptors.
#include "tests/linux/hostile_trees.h"

#include "tests/support/process.h"
#include "tests/support/survey_scenarios.h"
#include "tests/support/trees.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <set>
#include <sstream>

extern char **environ;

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

// 20,000 levels: deeper than the usual stack took a walk that recursed
// on the main thread, at 1 MB of it.
void deep_20000_one_letter_levels(const std::string &tree)
{
    make_deep_chain(tree, "a", 20000, "f", 1000, today);
}

// Files of several links, each counted once, at the first link the walk
// meets: two links in one directory, links across directories and one
// that leads off the drive; a single file beside them.
void hard_links(const std::string &tree)
{
    make_file(tree + "/drive/a/one", 1000000, today);
    link((tree + "/drive/a/one").c_str(), (tree + "/drive/a/one_again").c_str());
    link((tree + "/drive/a/one").c_str(), (tree + "/drive/b/c/one_deeper").c_str());
    make_file(tree + "/drive/b/two", 2000000, today);
    link((tree + "/drive/b/two").c_str(), (tree + "/drive/a/two").c_str());
    make_file(tree + "/drive/solo", 4000000, today);
    make_file(tree + "/drive/far", 8000000, today);
    make_directory(tree + "/off");
    link((tree + "/drive/far").c_str(), (tree + "/off/far").c_str());
}

// Two drives sharing a file through a hard link: once in the run's totals.
void hard_link_across_drives(const std::string &tree)
{
    make_file(tree + "/c/shared", 16000000, today);
    make_file(tree + "/d/own", 1000000, today);
    link((tree + "/c/shared").c_str(), (tree + "/d/shared").c_str());
}

// 600 files of three links each, in three directories: more files of
// several links than the set of those met starts with room for, so it
// grows while the walk goes on and must still know every one met before.
void hard_links_of_600_files(const std::string &tree)
{
    make_directory(tree + "/b");
    make_directory(tree + "/c");
    for (int i = 0; i < 600; i++) {
        std::string name = "/f" + std::to_string(i);
        make_file(tree + "/a" + name, 1000, today);
        link((tree + "/a" + name).c_str(), (tree + "/b" + name).c_str());
        link((tree + "/a" + name).c_str(), (tree + "/c" + name).c_str());
    }
}

// 20,000 files in one directory, a subdirectory among every thousand of
// them: its reads are split, and what they hold comes out in the order
// the directory gave it.
void wide_directory_of_20000_files(const std::string &tree)
{
    for (int i = 0; i < 20000; i++) {
        std::string name = tree + "/f" + std::to_string(i);
        int fd = open(name.c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd < 0 || ftruncate(fd, 1000) != 0)
            abort();
        close(fd);
        set_modified(name, today);
        if (i % 1000 == 0)
            make_file(tree + "/d" + std::to_string(i) + "/inside", 1000000, today);
    }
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
    make_directory(tree + "/mnt");
    mount((tree + "/data").c_str(), (tree + "/mnt").c_str(), 0, MS_BIND, 0);
}

// Another file system inside the drive: what it holds is another volume's.
void mounted_tmpfs(const std::string &tree)
{
    make_file(tree + "/file", 1000000, today);
    make_directory(tree + "/mnt");
    if (mount("ostrel-test", (tree + "/mnt").c_str(), "tmpfs", 0, "size=16m") != 0)
        return;
    make_file(tree + "/mnt/other-volume", 7000000, today);
}

// Each link's text is 1,999 bytes ("./" many times, then the other link's
// name), so their own sizes show in the figures.
void symlink_loop(const std::string &tree)
{
    std::string dots;
    for (int i = 0; i < 999; i++)
        dots += "./";
    symlink((dots + "b").c_str(), (tree + "/a").c_str());
    symlink((dots + "a").c_str(), (tree + "/b").c_str());
}

// The directory once, and the link's own 4 bytes ("real").
void link_to_directory(const std::string &tree)
{
    make_file(tree + "/real/data", 5000000, today);
    symlink("real", (tree + "/alias").c_str());
}

void sparse_5_gib(const std::string &tree)
{
    make_file(tree + "/disk.img", 5ULL << 30, today);
}

void dated_1969_and_2150(const std::string &tree)
{
    make_file(tree + "/old", 2000000, local_noon(1969, 7, 20));
    make_file(tree + "/future", 3000000, local_noon(2150, 1, 1));
}

// Each file last read on another day than it was written: one clock dates
// it today, the other in 1985.
void read_and_written_apart(const std::string &tree)
{
    const int64_t long_ago = local_noon(1985, 3, 3);
    make_file(tree + "/written_today", 1000000, today);
    make_file(tree + "/old/read_today", 2000000, long_ago);
    for (const auto &file : {std::make_pair("/written_today", long_ago), std::make_pair("/old/read_today", today)}) {
        struct timespec times[2] = {{(time_t)file.second, 0}, {0, UTIME_OMIT}};
        utimensat(AT_FDCWD, (tree + file.first).c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
}

void odd_names(const std::string &tree)
{
    make_file(tree + "/a b\nc\xff\xfe/x\ny z", 3000000, today);
    make_file(tree + "/\x80", 1000000, today);
}

void dot_directories(const std::string &tree)
{
    make_file(tree + "/.git/objects/pack/p", 4000000, today);
    make_file(tree + "/.profile", 1000000, today);
}

void fifo_beside_a_file(const std::string &tree)
{
    mkfifo((tree + "/queue").c_str(), 0644);
    make_file(tree + "/file", 1000000, today);
}

void locked_directory(const std::string &tree)
{
    make_file(tree + "/file", 1000000, today);
    make_file(tree + "/locked/secret", 2000000, today);
    chmod((tree + "/locked").c_str(), 0);
}

// Readable but not searchable (mode 644): its names are listed, but none of
// its files can be looked at, so none of them counts.
void unsearchable_directory(const std::string &tree)
{
    make_file(tree + "/file", 1000000, today);
    for (int i = 0; i < 5; i++)
        make_file(tree + "/unsearchable/f" + std::to_string(i), 2000000, today);
    chmod((tree + "/unsearchable").c_str(), 0644);
}

// The FUSE server of the tree being built or walked; -1 while none runs.
pid_t fuse_server = -1;

// long_names_fs on {}/fuse, serving the tree that `mode` names (its
// arguments after the mount point and the date; none for the long names).
void serve_long_names_fs(const std::string &tree, const std::vector<std::string> &mode = {})
{
    std::string point = tree + "/fuse", modified = std::to_string(today);
    make_directory(point);
    std::vector<const char *> argv = {LONG_NAMES_FS, point.c_str(), modified.c_str()};
    for (const std::string &word : mode)
        argv.push_back(word.c_str());
    argv.push_back(0);
    if (posix_spawn(&fuse_server, LONG_NAMES_FS, 0, 0, (char *const *)argv.data(), environ) != 0)
        fuse_server = -1;
}

// long_names_fs on {}/fuse: names of 300, 360, 1,000 and 1,024 bytes (the
// longest FUSE passes), three levels deep, and one file with two hard links.
void names_up_to_1024_bytes_on_fuse(const std::string &tree)
{
    serve_long_names_fs(tree);
}

// long_names_fs's slow tree on {}/fuse: a directory whose 1,100-byte name
// leaves its parent unread, then 200 directories of a file each, every
// request answered a millisecond late.
void slow_wide_tree_on_fuse(const std::string &tree)
{
    serve_long_names_fs(tree, {"slow"});
}

// long_names_fs's failing tree on {}/fuse: directories a, b and c of a file
// each, of 1, 2 and 4 million bytes, b refusing the first opens of each run
// as the case says. Every walk meets the same refusals: a walk with threads
// opens b once as the serial walk does, whoever opens it.
void open_of_b_interrupted_once(const std::string &tree)
{
    serve_long_names_fs(tree, {"failing", std::to_string(EINTR), "1"});
}

void open_of_b_interrupted_every_time(const std::string &tree)
{
    serve_long_names_fs(tree, {"failing", std::to_string(EINTR), "1000000"});
}

void open_of_b_failing_once(const std::string &tree)
{
    serve_long_names_fs(tree, {"failing", std::to_string(EIO), "1"});
}

// The mount shows as a device other than that of the directory it is on. A
// server that cannot mount ends at once, with libfuse's status 4 when
// mounting was refused; the wait for either is bounded to 10 seconds. Any
// other end leaves the tree unserved, which the case then shows.
bool fuse_mounted(const std::string &tree, std::string &why)
{
    struct stat below, point;
    stat(tree.c_str(), &below);
    for (int look = 0; look < 1000; look++) {
        int status;
        if (fuse_server < 0 || waitpid(fuse_server, &status, WNOHANG) == fuse_server) {
            bool refused = fuse_server > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 4;
            fuse_server = -1;
            if (refused) {
                why = "this machine refuses to mount a FUSE file system here";
                return false;
            }
            fprintf(stderr, "%s did not start or ended before its mount showed\n", LONG_NAMES_FS);
            return true;
        }
        if (stat((tree + "/fuse").c_str(), &point) == 0 && point.st_dev != below.st_dev)
            return true;
        usleep(10000);
    }
    fprintf(stderr, "%s did not mount within 10 seconds\n", LONG_NAMES_FS);
    return true;
}

// As root the mount goes at once, anyone else has fusermount3 take it; the
// server then reads the end of its connection and ends. Should neither
// work, the server, told to end, unmounts on its way out.
void unmount_fuse(const std::string &tree)
{
    std::string point = tree + "/fuse";
    if (umount2(point.c_str(), MNT_DETACH) != 0 &&
        run_process({"/usr/bin/fusermount3", "-u", "-z", point}, {}, "").status != 0)
        kill(fuse_server, SIGTERM);
    waitpid(fuse_server, 0, 0);
    fuse_server = -1;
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

#if defined(__SANITIZE_THREAD__)
const bool thread_sanitizer = true;
#else
const bool thread_sanitizer = false;
#endif

const std::vector<hostile_tree> hostile_trees = {
    {"deep_255_byte_names_past_path_max", deep_255_byte_names, needs_nothing, {{0, 17000000}}, true},
    {"deep_2500_one_letter_levels", deep_2500_one_letter_levels, needs_nothing, {{0, 2500000}}, true},
    {"deep_2500_levels_with_16_descriptors", deep_2500_one_letter_levels, needs_nothing, {{0, 2500000}}, true, "C={}",
     16},
    {"deep_20000_levels_on_a_1_mb_stack", deep_20000_one_letter_levels, needs_nothing, {{0, 20000000}}, true, "C={}",
     0, 1024},
    // The walk's stack is 32 times the limit, less what it keeps for the
    // search below its last level: 512 KB here, of which these levels take
    // some 200 KB (320 KB under AddressSanitizer), where 16 times would leave
    // 128 KB. ThreadSanitizer's frames take over 512 KB: it gets twice the
    // limit, and the two other builds tell 16 times from 32.
    {"deep_2500_levels_on_a_24_kb_stack", deep_2500_one_letter_levels, needs_nothing, {{0, 2500000}}, true, "C={}",
     0, thread_sanitizer ? 48 : 24},
    {"hard_links_count_once", hard_links, needs_nothing, {{0, 15000000}}, true, "C={}/drive"},
    {"hard_link_across_two_drives_counts_once", hard_link_across_drives, needs_nothing, {{0, 17000000}}, true,
     "C={}/c:D={}/d"},
    {"hard_links_of_600_files_count_once", hard_links_of_600_files, needs_nothing, {{0, 600000}}, true},
    {"wide_directory_of_20000_files", wide_directory_of_20000_files, needs_nothing, {{0, 40000000}}, true, "C={}", 0,
     0, false, true},
    {"backslashes_in_names", backslashes_in_names, needs_nothing, {{0, 15000000}}, true},
    {"every_byte_value_in_names", every_byte_value_in_names, needs_nothing, {{0, 3000000}}, true},
    {"bind_mount_of_the_same_file_system", bind_mount_of_the_same_file_system, needs_mount, {{0, 2000000}}, false},
    // 1 + 2 + 4 + 8 + 32 millions, and 16 millions once for its two links.
    {"names_up_to_1024_bytes_on_fuse", names_up_to_1024_bytes_on_fuse, needs_fuse, {{0, 63000000}}, true,
     "C={}/fuse"},
    {"wide_levels_200_deep_with_256_descriptors", wide_levels_200_deep, needs_nothing, {{0, 200 * 21000}}, true,
     "C={}", 256},
    {"twenty_six_drives_with_16_descriptors", twenty_six_deep_drives, needs_nothing, {{0, 26 * 41000}}, true,
     twenty_six_drives(), 16},
    {"symlink_loop_counts_the_links_themselves", symlink_loop, needs_nothing, {{0, 2 * 1999}}, true},
    {"link_to_a_directory_is_not_walked", link_to_directory, needs_nothing, {{0, 5000000 + 4}}, true},
    {"sparse_file_of_5_gib_counts_5_gib", sparse_5_gib, needs_nothing, {{0, 5ULL << 30}}, true},
    {"dates_of_1969_and_2150_clamped_into_the_last_and_first_rows", dated_1969_and_2150, needs_nothing,
     {{0, 3000000}, {12, 2000000}}, true},
    {"read_and_written_on_other_days", read_and_written_apart, needs_nothing, {{0, 1000000}, {12, 2000000}}, true},
    {"names_with_blanks_newlines_and_invalid_utf8", odd_names, needs_nothing, {{0, 4000000}}, true},
    {"dot_directories_are_walked", dot_directories, needs_nothing, {{0, 5000000}}, true},
    {"fifo_counts_zero_and_is_never_opened", fifo_beside_a_file, needs_nothing, {{0, 1000000}}, true},
    {"mount_point_of_another_file_system_is_left_out", mounted_tmpfs, needs_mount, {{0, 1000000}}, true},
    // find, run as root, reads the locked directory too.
    {"unreadable_directory_adds_nothing_and_says_so", locked_directory, needs_other_user, {{0, 1000000}}, false,
     "C={}", 0, 0, false, false, 2, "ostrel: cannot read '{}/locked': Permission denied\n"},
    {"unsearchable_directory_adds_nothing_and_says_so", unsearchable_directory, needs_other_user, {{0, 1000000}},
     false, "C={}", 0, 0, false, false, 2, "ostrel: cannot read '{}/unsearchable': Permission denied\n"},
    // A signal interrupts an open on the walk's thread, which takes a resize
    // or a continue with no SA_RESTART, never on a worker's, which takes
    // none: the open is made again, a few times at most.
    {"open_interrupted_once_is_made_again", open_of_b_interrupted_once, needs_fuse, {{0, 7000000}}, false,
     "C={}/fuse"},
    {"open_interrupted_every_time_leaves_the_directory_unread", open_of_b_interrupted_every_time, needs_fuse,
     {{0, 5000000}}, false, "C={}/fuse", 0, 0, false, false, 2,
     "ostrel: cannot read '{}/fuse/b': Interrupted system call\n"},
    // Any other failure is the directory's: it is left unread, with threads
    // or without, however the next open would have gone.
    {"open_failing_once_leaves_the_directory_unread", open_of_b_failing_once, needs_fuse, {{0, 5000000}}, false,
     "C={}/fuse", 0, 0, false, false, 2, "ostrel: cannot read '{}/fuse/b': Input/output error\n"},
    {"slow_wide_tree_on_fuse_past_a_name_too_long", slow_wide_tree_on_fuse, needs_fuse, {{0, 200000000}}, true,
     "C={}/fuse", 0, 0, true, false, 2, "ostrel: cannot read '{}/fuse': File name too long\n", true},
};

bool own_mounts(void)
{
    return unshare(CLONE_NEWNS) == 0 && mount(0, "/", 0, MS_REC | MS_PRIVATE, 0) == 0;
}

// What the tree needs, looked at before it is built and after.
bool build_hostile_tree(const hostile_tree &tree, const std::string &directory, std::string &why)
{
    if (tree.need == needs_fuse && access("/dev/fuse", R_OK | W_OK) != 0) {
        why = "this machine has no /dev/fuse, or none this user may open";
        return false;
    }
    if (tree.need == needs_other_user && geteuid() == 0 && access("/usr/sbin/runuser", X_OK) != 0) {
        why = "root reads every directory, and there is no runuser to run the program as nobody";
        return false;
    }
    tree.build(directory);
    if (tree.need == needs_fuse)
        return fuse_mounted(directory, why);
    if (tree.need != needs_mount)
        return true;
    // A mount of the same file system shows as the same device: the mount
    // is told by the root of a mount being there.
    struct statx point;
    if (statx(AT_FDCWD, (directory + "/mnt").c_str(), AT_SYMLINK_NOFOLLOW, 0, &point) == 0 &&
        (point.stx_attributes & STATX_ATTR_MOUNT_ROOT))
        return true;
    why = geteuid() == 0 ? "this machine lets nothing be mounted inside the tree, even as root"
                         : "mounting inside the tree needs root";
    return false;
}

void remove_hostile_tree(const std::string &directory)
{
    umount2((directory + "/mnt").c_str(), MNT_DETACH);
    if (fuse_server > 0)
        unmount_fuse(directory);
    remove_tree(directory);
}

std::string drive_letters(const hostile_tree &tree)
{
    std::string letters;
    for (const drive_item &item : drive_items(tree.drives))
        letters += item.letter;
    return letters;
}

std::pair<uint64_t, uint64_t> find_sum(const std::vector<std::string> &directories)
{
    std::vector<std::string> command = {"/usr/bin/find"};
    command.insert(command.end(), directories.begin(), directories.end());
    for (const char *word : {"-xdev", "-not", "-type", "d", "-printf", "%D %i %s\\n"})
        command.push_back(word);
    std::istringstream files(run_process(command, {}, "").output);
    std::set<std::pair<uint64_t, uint64_t>> counted;
    uint64_t total = 0;
    for (uint64_t device, inode, size; files >> device >> inode >> size;)
        if (counted.insert({device, inode}).second)
            total += size;
    return {total, counted.size()};
}

std::vector<std::string> drive_directories(const std::string &drives)
{
    std::vector<std::string> directories;
    for (const drive_item &item : drive_items(drives))
        directories.push_back(item.directory);
    return directories;
}
