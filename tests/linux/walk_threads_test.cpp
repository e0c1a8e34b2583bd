// walk_threads_test.cpp: the real walk on the Linux backend with 1, 2 and 8 threads: the same screens, few descriptors.
#include "dosapi/dosapi.h"
#include "dosapi/host_shared/screen.h"
#include "dosapi/read_ahead/platform.h"
#include "dosapi/read_ahead/read_ahead.h"
#include "survey/age_buckets.h"
#include "survey/directory_walk.h"
#include "tests/linux/hostile_trees.h"
#include "tests/support/case_name.h"
#include "tests/support/ostrel_run.h"
#include "tests/support/process.h"
#include "tests/support/trees.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <malloc.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

// This test links the walk with the figure refresh wrapped (the linker's
// --wrap of refresh_bucket_column): each refresh is done, then the figure
// column is kept as shown, and the descriptors open then are counted. The
// walk refreshes once at the end of every directory, when the levels down
// to it are still open.
extern "C" void __real_refresh_bucket_column(void);

static std::string refreshes;
static int directories_walked, descriptors_peak;

// The descriptors this process has open, its own for /proc/self/fd not counted.
static int open_descriptors(void)
{
    DIR *list = opendir("/proc/self/fd");
    int count = -1;
    while (list && readdir(list))
        count++;
    if (list)
        closedir(list);
    return count - 2;  // "." and ".."
}

extern "C" void __wrap_refresh_bucket_column(void)
{
    __real_refresh_bucket_column();
    directories_walked++;
    int open_now = open_descriptors();
    if (open_now > descriptors_peak)
        descriptors_peak = open_now;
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

// What walking every drive showed and held: each drive's result and then
// every refresh's figure column; what the read-ahead did (its listings made
// left out); the descriptors open at the start, those the process could
// still open then, and the most open at a refresh; the shares of them the
// backend gave the search and the read-ahead (whose threads stay off under
// 16); and the most address space the walk's process took.
struct walk_run {
    std::string screens;
    read_ahead_figures figures;
    int directories, descriptors_peak, at_start, descriptors_free, search_budget, read_ahead_share;
    unsigned long address_space_peak_kb;
};

// The most address space this process has taken (VmPeak), in kilobytes.
unsigned long address_space_peak_kb(void)
{
    FILE *status = fopen("/proc/self/status", "r");
    unsigned long peak = 0;
    char line[256];
    while (status && fgets(line, sizeof line, status))
        if (sscanf(line, "VmPeak: %lu kB", &peak) == 1)
            break;
    if (status)
        fclose(status);
    return peak;
}

// The child's tree, and what it found before walking.
const hostile_tree *walked;
walk_run before_the_walk;

// Every drive of the tree walked, on the stack the program runs on.
int walk_every_drive(void)
{
    walk_run run = before_the_walk;
    build_bucket_table(test_clock());
    clear_screen();
    std::string results;
    for (char letter : drive_letters(*walked)) {
        select_drive((uint16_t)(letter - 64));
        results += std::to_string(walk_directory("\\"));
    }
    run.figures = read_ahead_figures_now();
    run.search_budget = walk_descriptors().search;
    run.read_ahead_share = walk_descriptors().read_ahead;
    fprintf(stderr, "%llu %llu %d %d %d %d %d %d %d %d %lu\n%s\n%s",
            (unsigned long long)run.figures.taken_from_workers, (unsigned long long)run.figures.parts_helped,
            run.figures.descriptors_kept_peak, run.figures.workers_peak, directories_walked, descriptors_peak,
            run.at_start, run.descriptors_free, run.search_budget, run.read_ahead_share, address_space_peak_kb(),
            results.c_str(), refreshes.c_str());
    return 0;
}

// The run where OSTREL_THREADS is unset, so that the workers grow in number
// while the CPUs sit idle: on two CPUs, with descriptors for two more
// workers than the two it starts with (72 left: 18 for the read-ahead).
const char *const growing = 0;

// The first two CPUs this process may run on; false when it may run on one.
bool two_cpus(cpu_set_t *two)
{
    cpu_set_t allowed;
    CPU_ZERO(two);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return false;
    for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(two) < 2; cpu++)
        if (CPU_ISSET(cpu, &allowed))
            CPU_SET(cpu, two);
    return CPU_COUNT(two) == 2;
}

// A walk with `threads` threads, in a child process of its own (the backend
// keeps its threads and state for the life of a process), told on its
// standard error.
// Memory the child takes comes filled with a byte pattern, as MALLOC_PERTURB_
// fills it, so that anything read before it is set shows in the walk.
// Measuring address space, malloc keeps to its one first arena (as
// MALLOC_ARENA_MAX=1): another reserves 64 MB of it, and twice that for a
// moment, whenever a thread first takes memory and the limit lets it; and
// when `address_space_kb` is not 0, the walk has that much (ulimit -v).
walk_run walk_with_threads(const hostile_tree &c, const std::string &tree, const char *threads,
                           bool measuring_address_space = false, unsigned long address_space_kb = 0)
{
    process_result child = run_in_child([&] {
        mallopt(M_PERTURB, 165);
        if (measuring_address_space)
            mallopt(M_ARENA_MAX, 1);
        if (threads)
            setenv("OSTREL_THREADS", threads, 1);
        else
            unsetenv("OSTREL_THREADS");
        set_drives(with_tree(c.drives, tree));
        if (c.descriptors) {
            struct rlimit limit = {(rlim_t)c.descriptors, (rlim_t)c.descriptors};
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        cpu_set_t two;
        if (threads == growing && two_cpus(&two)) {
            sched_setaffinity(0, sizeof two, &two);
            struct rlimit limit = {(rlim_t)open_descriptors() + 72, (rlim_t)open_descriptors() + 72};
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        if (c.stack_kilobytes) {
            struct rlimit limit = {(rlim_t)c.stack_kilobytes << 10, RLIM_INFINITY};
            setrlimit(RLIMIT_STACK, &limit);
        }
        if (address_space_kb) {
            struct rlimit limit = {(rlim_t)address_space_kb << 10, (rlim_t)address_space_kb << 10};
            setrlimit(RLIMIT_AS, &limit);
        }
        walk_run &run = before_the_walk;
        run.at_start = open_descriptors();
        struct rlimit limit;
        getrlimit(RLIMIT_NOFILE, &limit);
        run.descriptors_free = (int)(limit.rlim_cur < 1 << 20 ? limit.rlim_cur : 1 << 20) - run.at_start;
        walked = &c;
        run_program(walk_every_drive);  // the screen is not written out: the child ends without exit handlers
    });
    const std::string &text = child.errors;
    walk_run run = {};
    unsigned long long taken, helped;
    if (child.status != 0 ||
        sscanf(text.c_str(), "%llu %llu %d %d %d %d %d %d %d %d %lu", &taken, &helped,
               &run.figures.descriptors_kept_peak, &run.figures.workers_peak, &run.directories,
               &run.descriptors_peak, &run.at_start, &run.descriptors_free, &run.search_budget,
               &run.read_ahead_share, &run.address_space_peak_kb) != 11) {
        run.screens = "the walk failed";
        return run;
    }
    run.figures.taken_from_workers = taken;
    run.figures.parts_helped = helped;
    run.screens = text.substr(text.find('\n') + 1);
    return run;
}

std::vector<hostile_tree> trees_for_threads(void)
{
    std::vector<hostile_tree> trees = hostile_trees;
    trees.push_back({"broad_tree_of_2000_directories", broad_tree, needs_nothing, {}, false, "C={}", 0, 0, true});
    return trees;
}

using walk_threads = hostile_tree_test;

// Descriptors: at least 2 for the search, and a quarter of those the
// process could still open left to the rest of it; never more open than
// the search's share and, with threads on, the read-ahead's, with the
// read-ahead's own kept within its share. And the read-ahead serves the walk: with threads on most listings
// the walk takes are the workers' where the tree lets them lead, and the
// workers look at parts of a wide directory's reads; with one thread or too
// few descriptors they do neither.
TEST_P(walk_threads, same_refresh_screens_with_1_2_and_8_threads)
{
    const hostile_tree &c = GetParam();

    walk_run serial = walk_with_threads(c, tree, "1");

    // The walk runs as the test's user: root reads every directory, anyone
    // else finds a locked one unread. What else a run leaves unread (a name
    // no record holds) the walk leaves unread for anyone.
    bool unread = c.need == needs_other_user ? geteuid() != 0 : c.status == 2;
    walk_result ends = unread ? walk_something_unread : walk_complete;
    ASSERT_EQ(serial.screens.substr(0, drive_letters(c).size() + 1),
              std::string(drive_letters(c).size(), (char)('0' + ends)) + "\n")
        << "how every walk ends";
    EXPECT_GT(serial.screens.size(), 100u);
    EXPECT_GE(serial.search_budget, 2);
    EXPECT_LE(serial.search_budget + serial.read_ahead_share, std::max(serial.descriptors_free * 3 / 4, 2))
        << "of " << serial.descriptors_free << " descriptors the process could still open";
    EXPECT_LE(serial.descriptors_peak, serial.at_start + serial.search_budget) << "descriptors open with 1 thread";
    EXPECT_EQ(serial.figures.taken_from_workers, 0u) << "listings read ahead with 1 thread";
    EXPECT_EQ(serial.figures.descriptors_kept_peak, 0) << "descriptors the read-ahead kept with 1 thread";
    EXPECT_EQ(serial.figures.parts_helped, 0u) << "parts of reads helped with 1 thread";
    EXPECT_EQ(serial.figures.workers_peak, 0) << "workers with 1 thread";
    for (const char *threads : {"2", "8"}) {
        walk_run threaded = walk_with_threads(c, tree, threads);
        EXPECT_EQ(threaded.screens.size(), serial.screens.size()) << threads << " threads";
        EXPECT_TRUE(threaded.screens == serial.screens) << threads << " threads: the refreshes differ";
        EXPECT_LE(threaded.descriptors_peak,
                  threaded.at_start + threaded.search_budget + threaded.read_ahead_share)
            << "descriptors open with " << threads << " threads";
        EXPECT_LE(threaded.figures.descriptors_kept_peak, threaded.read_ahead_share)
            << "descriptors the read-ahead kept with " << threads << " threads";
        if (threaded.read_ahead_share >= 16 && c.read_ahead_leads) {
            EXPECT_GT(2 * threaded.figures.taken_from_workers, (uint64_t)threaded.directories)
                << threaded.figures.taken_from_workers << " of " << threaded.directories
                << " listings read ahead with " << threads << " threads";
        } else if (threaded.read_ahead_share < 16) {
            EXPECT_EQ(threaded.figures.taken_from_workers, 0u)
                << "listings read ahead with " << threads << " threads and too few descriptors for them";
        }
        if (threaded.read_ahead_share >= 16 && c.wide) {
            EXPECT_GT(threaded.figures.parts_helped, 0u) << "parts of a wide directory's reads looked at by workers";
        }
        EXPECT_LE(threaded.figures.workers_peak, atoi(threads)) << "workers running at once with " << threads << " threads";
    }
    // Unless OSTREL_THREADS fixes their number, more workers start while
    // directories wait and the CPUs sit idle, never more than a quarter of
    // the read-ahead's descriptors (and 64). Whether they start at all
    // depends on what else keeps the CPUs busy (the other tests, when they
    // run in parallel): the walk is tried again until they grew, and the
    // cap holds whatever came of it.
    cpu_set_t two;
    if (c.slow && two_cpus(&two)) {
        walk_run grown = {};
        for (int walk = 0; walk < 3 && grown.figures.workers_peak <= 2; walk++) {
            grown = walk_with_threads(c, tree, growing);
            EXPECT_TRUE(grown.screens == serial.screens) << "the refreshes differ as the workers grow in number";
            EXPECT_LE(grown.figures.workers_peak, std::min(grown.read_ahead_share / 4, 64))
                << "workers running at once, of " << grown.read_ahead_share << " descriptors for the read-ahead";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(trees, walk_threads, ::testing::ValuesIn(trees_for_threads()),
                         case_name());

void chain_of_2500_levels(const std::string &tree)
{
    make_deep_chain(tree, "a", 2500, "f", 1000, today);
}

// Under a limit of address space (ulimit -v) a few megabytes above what the
// walk with one thread took at most, the walk with 8 threads has all 8 of
// them, and goes as far: down a chain, where the read-ahead holds next to
// nothing, the workers themselves are what the threads cost.
TEST(walk_threads_address_space, eight_workers_within_8_mb_of_the_serial_walk)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own reservations of address space do not hold under a limit of it";
#endif
    std::string tree = make_temp_tree();
    chain_of_2500_levels(tree);
    hostile_tree chain = {"chain_of_2500_levels", chain_of_2500_levels, needs_nothing, {{0, 2500000}}, true};
    walk_run serial = walk_with_threads(chain, tree, "1", true);
    walk_run threaded = walk_with_threads(chain, tree, "8", true, serial.address_space_peak_kb + (8 << 10));
    remove_tree(tree);

    ASSERT_EQ(serial.screens.substr(0, 2), "0\n") << "how the walk with one thread ends";
    EXPECT_TRUE(threaded.screens == serial.screens) << "the refreshes differ with 8 threads";
    EXPECT_EQ(threaded.figures.workers_peak, 8) << "workers within " << serial.address_space_peak_kb + (8 << 10)
                                                << " kB of address space";
}

}  // namespace
