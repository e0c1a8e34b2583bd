// walk_threads_test.cpp: the real walk on the Linux backend with 1, 2 and 8 threads gives the same refresh screens.
#include "dosapi/dosapi.h"
#include "dosapi/screen.h"
#include "ostrel_process.h"
#include "temp_tree_test.h"
#include "survey/age_buckets.h"
#include "survey/directory_walk.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// This test links the walk with the figure refresh wrapped (the linker's
// --wrap, given the C++ name of refresh_bucket_column(void)): each refresh
// is done, then the figure column is kept as shown.
extern "C" void __real__Z21refresh_bucket_columnv(void);

static std::string refreshes;

extern "C" void __wrap__Z21refresh_bucket_columnv(void)
{
    __real__Z21refresh_bucket_columnv();
    char row[screen_columns + 1];
    for (int r = 5; r <= 19; r++) {
        screen_row_text(r, row);
        refreshes.append(row + 30, 11);
    }
    refreshes += '\n';
}

namespace {

const int64_t today = local_noon(1990, 12, 10);

// 2,000 directories of varied shape and files of varied dates, so that
// each refresh shows figures of its own.
void broad_tree(const std::string &tree)
{
    std::vector<std::string> directories = {tree};
    unsigned seed = 20261222;
    for (int i = 1; i <= 2000; i++) {
        seed = seed * 1103515245 + 12345;
        std::string path = directories[(seed >> 8) % directories.size()] + "/d" + std::to_string(i);
        make_directory(path);
        directories.push_back(path);
        for (int f = 0; f < 3; f++) {
            seed = seed * 1103515245 + 12345;
            make_file(path + "/f" + std::to_string(f), (seed >> 4) % 5000000, today - (int64_t)((seed >> 12) % 1500) * 86400);
        }
    }
}

// The child's tree and what it tells.
const hostile_tree *walked;
FILE *told;

// Every drive of the tree walked, on the stack the program runs on.
int walk_every_drive(void)
{
    build_bucket_table(test_clock());
    clear_screen();
    std::string results;
    for (char letter : drive_letters(*walked)) {
        select_drive((uint16_t)(letter - 64));
        results += std::to_string(walk_directory("\\"));
    }
    fprintf(told, "%s\n%s", results.c_str(), refreshes.c_str());
    fflush(told);
    return 0;
}

// The refreshes of walking every drive of the tree with `threads` threads,
// in a child process of its own (the backend keeps its threads and state
// for the life of a process), told through a file.
std::string walk_with_threads(const hostile_tree &c, const std::string &tree, const char *threads)
{
    told = tmpfile();
    pid_t child = fork();
    if (child == 0) {
        setenv("OSTREL_THREADS", threads, 1);
        setenv("OSTREL_DRIVES", drives_in(c, tree).c_str(), 1);
        if (c.descriptors) {
            struct rlimit limit = {(rlim_t)c.descriptors, (rlim_t)c.descriptors};
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        if (c.stack_kilobytes) {
            struct rlimit limit = {(rlim_t)c.stack_kilobytes << 10, RLIM_INFINITY};
            setrlimit(RLIMIT_STACK, &limit);
        }
        walked = &c;
        run_program(walk_every_drive);
        _exit(0);  // the screen is not to be written out at exit
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::string text;
    rewind(told);
    char buffer[65536];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, told)) > 0;)
        text.append(buffer, got);
    fclose(told);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "the walk failed";
}

std::vector<hostile_tree> trees_for_threads(void)
{
    std::vector<hostile_tree> trees = hostile_trees;
    trees.push_back({"broad_tree_of_2000_directories", broad_tree, needs_nothing, 0, false, "C={}", 0});
    return trees;
}

using walk_threads = hostile_tree_test;

TEST_P(walk_threads, same_refresh_screens_with_1_2_and_8_threads)
{
    const hostile_tree &c = GetParam();

    std::string serial = walk_with_threads(c, tree, "1");

    ASSERT_EQ(serial.substr(0, drive_letters(c).size() + 1), std::string(drive_letters(c).size(), '0') + "\n")
        << "every walk complete";
    EXPECT_GT(serial.size(), 100u);
    for (const char *threads : {"2", "8"}) {
        std::string threaded = walk_with_threads(c, tree, threads);
        EXPECT_EQ(threaded.size(), serial.size()) << threads << " threads";
        EXPECT_TRUE(threaded == serial) << threads << " threads: the refreshes differ";
    }
}

INSTANTIATE_TEST_SUITE_P(trees, walk_threads, ::testing::ValuesIn(trees_for_threads()),
                         [](const ::testing::TestParamInfo<hostile_tree> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
