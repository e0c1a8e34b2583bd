// edge_tree_test.cpp: what Linux trees hold that DOS never had: links, mounts, locked directories, huge and odd files.
#include "tests/linux/temp_tree_test.h"
#include "tests/support/case_name.h"
#include "tests/support/ostrel_run.h"
#include "tests/support/trees.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files with this date land in row 0 of the figures in the cases below. Noon keeps the local date
// half a day away from a change at midnight.
const int64_t today = local_noon(1990, 12, 10);

void symlink_loop(const std::string &tree)
{
    // Each link's text is 1,999 bytes ("./" many times, then the other
    // link's name), so their own sizes show in the figures.
    std::string dots;
    for (int i = 0; i < 999; i++)
        dots += "./";
    // The text is 999 times 2 bytes plus 1, so the two links add up to 3,998 bytes. The case
    // expects 0.003 million, because a figure is cut and not rounded.
    symlink((dots + "b").c_str(), (tree + "/a").c_str());
    symlink((dots + "a").c_str(), (tree + "/b").c_str());
}

void link_to_directory(const std::string &tree)
{
    make_file(tree + "/real/data", 5000000, today);
    // The relative target resolves from the directory that holds the link. The link's own 4 bytes
    // vanish in the figure: 5,000,004 still shows as 5.000, while counting the data twice would
    // show 10.000.
    symlink("real", (tree + "/alias").c_str());
}

void sparse_5_gib(const std::string &tree)
{
    // The suffix makes the shift 64 bits wide, since 5 << 30 overflows a 32-bit int. The result is
    // 5,368,709,120 bytes, shown as 5,368.709.
    make_file(tree + "/disk.img", 5ULL << 30, today);
}

void dated_1969_and_2150(const std::string &tree)
{
    // This date lies before the epoch, so its time is negative; it belongs in row 12, the oldest.
    // The date in 2150 is past what 32 bits of seconds hold and belongs in row 0.
    make_file(tree + "/old", 2000000, local_noon(1969, 7, 20));
    make_file(tree + "/future", 3000000, local_noon(2150, 1, 1));
}

void odd_names(const std::string &tree)
{
    // The slash splits this into a directory and a file, each with a newline and a blank in its
    // name. Bytes ff and fe occur nowhere in valid UTF-8.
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
    // Opening a FIFO for reading blocks until a writer comes, so a program that opened this one
    // would hang.
    mkfifo((tree + "/queue").c_str(), 0644);
    make_file(tree + "/file", 1000000, today);
}

void mounted_tmpfs(const std::string &tree)
{
    make_file(tree + "/file", 1000000, today);
    make_directory(tree + "/mnt");
    // After a refused mount the large file must not be written, as it would land on the drive's
    // own volume. The test finds the refusal by comparing devices.
    if (mount("ostrel-test", (tree + "/mnt").c_str(), "tmpfs", 0, "size=16m") != 0)
        return;
    make_file(tree + "/mnt/other-volume", 7000000, today);
}

void locked_directory(const std::string &tree)
{
    make_file(tree + "/file", 1000000, today);
    make_file(tree + "/locked/secret", 2000000, today);
    // The mode goes last: without root, nothing could be created in the directory after it.
    chmod((tree + "/locked").c_str(), 0);
}

enum needs { needs_nothing, needs_mount, needs_other_user };

struct edge_case {
    const char *name;
    void (*build)(const std::string &tree);
    needs need;
    // Keys are report rows, from 0 for the newest to 12 for the oldest; each text is padded to the
    // 11 columns of a figure.
    std::map<int, std::string> figures;
    const char *total;
    int status = 0;  // 2 when something could not be read
    const char *errors = "";  // after the run, "{}" being the tree
};

void remove_edge_tree(const std::string &tree)
{
    // The mount has to go before the tree is removed, or the removal would meet another file
    // system. In cases without a mount this call fails, and the result is ignored.
    umount2((tree + "/mnt").c_str(), MNT_DETACH);
    remove_tree(tree);
}

using edge_tree = temp_tree_test<edge_case, remove_edge_tree>;

TEST_P(edge_tree, counted_once_and_only_on_its_own_volume)
{
    const edge_case &c = GetParam();
    if (c.need == needs_mount && geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs inside the tree needs root";
    // Root reads every directory, so as root the program runs as nobody.
    bool as_nobody = c.need == needs_other_user && geteuid() == 0;
    if (as_nobody && access("/usr/sbin/runuser", X_OK) != 0)
        GTEST_SKIP() << "root reads every directory, and there is no runuser to run the program as nobody";
    c.build(tree);
    if (c.need == needs_mount) {
        struct stat inside, outside;
        // Either stat failing ends the condition early, so the devices are compared only when both
        // structures are filled.
        if (stat((tree + "/mnt").c_str(), &inside) != 0 || stat(tree.c_str(), &outside) != 0 ||
            inside.st_dev == outside.st_dev)
            GTEST_SKIP() << "this machine lets no tmpfs be mounted here, even as root";
    }

    process_result run = run_ostrel("C=" + tree, "c", "/", as_nobody);

    std::vector<std::string> expected = report_1990();
    set_figures(expected, c.figures, c.total);
    expected[20] = "Volumes scanned:  C";
    EXPECT_EQ(run.output, joined(expected));
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.errors, with_tree(c.errors, tree));
}

INSTANTIATE_TEST_SUITE_P(
    trees, edge_tree,
    ::testing::Values(
        edge_case{"symlink_loop_counts_the_links_themselves", symlink_loop, needs_nothing, {{0, "      0.003"}},
                  "      0.003"},
        edge_case{"link_to_a_directory_is_not_walked", link_to_directory, needs_nothing, {{0, "      5.000"}},
                  "      5.000"},
        edge_case{"sparse_file_of_5_gib_counts_5_gib", sparse_5_gib, needs_nothing, {{0, "  5,368.709"}},
                  "  5,368.709"},
        edge_case{"dates_of_1969_and_2150_clamped_into_the_last_and_first_rows", dated_1969_and_2150,
                  needs_nothing, {{0, "      3.000"}, {12, "      2.000"}}, "      5.000"},
        edge_case{"names_with_blanks_newlines_and_invalid_utf8", odd_names, needs_nothing, {{0, "      4.000"}},
                  "      4.000"},
        edge_case{"dot_directories_are_walked", dot_directories, needs_nothing, {{0, "      5.000"}}, "      5.000"},
        edge_case{"fifo_counts_zero_and_is_never_opened", fifo_beside_a_file, needs_nothing,
                  {{0, "      1.000"}}, "      1.000"},
        edge_case{"mount_point_of_another_file_system_is_left_out", mounted_tmpfs, needs_mount,
                  {{0, "      1.000"}}, "      1.000"},
        edge_case{"unreadable_directory_adds_nothing_and_says_so", locked_directory, needs_other_user,
                  {{0, "      1.000"}}, "      1.000", 2, "ostrel: cannot read '{}/locked': Permission denied\n"}),
    case_name());

// tmpfs takes sparse files up to the largest 64-bit signed size: three of
// them pass 2^64 bytes, which must neither wrap nor overrun the date.
TEST(huge_sparse_files, saturate_and_show_hashes)
{
    // An array and not a pointer to a literal, because mkdtemp writes the final name over the X's.
    char tree[] = "/dev/shm/ostrel-test-XXXXXX";
    if (!mkdtemp(tree))
        GTEST_SKIP() << "no /dev/shm here";
    bool made = true;
    for (const char *name : {"/a", "/b", "/c"}) {
        int fd = open((tree + std::string(name)).c_str(), O_WRONLY | O_CREAT, 0644);
        // Once false, this stays false, and ftruncate is not tried on a failed open. Extending a
        // file this way allocates no data blocks. A sum wrapped at 64 bits would come out as
        // 2^63-3, a believable but wrong size.
        made = made && fd >= 0 && ftruncate(fd, INT64_MAX) == 0;
        close(fd);
        set_modified(tree + std::string(name), today);
    }
    process_result run = run_ostrel(std::string("C=") + tree, "c");
    // Removal comes before the skip below, so the directory does not stay behind on either path.
    remove_tree(tree);
    if (!made)
        GTEST_SKIP() << "/dev/shm takes no file of 2^63-1 bytes here";

    std::vector<std::string> expected = report_1990();
    set_figures(expected, {}, "");
    // These lines count from 1, hence the subtraction: the row of today's files and the total. The
    // first 24 columns, with the date, must survive.
    for (int row : {5, 19})
        expected[row - 1] = expected[row - 1].substr(0, 24) + "#################";
    expected[20] = "Volumes scanned:  C";
    EXPECT_EQ(run.output, joined(expected));
}

}  // namespace
