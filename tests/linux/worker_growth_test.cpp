// worker_growth_test.cpp: the growth rule's decisions, how many more workers each pair of samples and state of the pool asks for.
#include "dosapi/read_ahead/worker_growth.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

namespace {

const uint64_t ms = 1000000;

// The later sample is taken `after_ms` after the first, while the process
// used `busy_ms` of CPU time, and the CPUs it may run on spent `idle_ticks`
// of `all_ticks` idle; `all_ticks` 0 for a /proc/stat that could not be
// read. `first_look`: there was no earlier sample.
struct growth_case {
    const char *name;
    bool first_look;
    uint64_t after_ms, busy_ms, idle_ticks, all_ticks;
    pool_state pool;
    int more;
};

// 2 workers of 16 at most on 8 CPUs, none idle, directories waiting.
const pool_state waiting = {2, 16, 0, 8, true};

class worker_growth : public ::testing::TestWithParam<growth_case> {};

TEST_P(worker_growth, starts_as_many_more_as_the_samples_say)
{
    const growth_case &c = GetParam();
    cpu_sample before = {c.first_look ? 0 : 1000 * ms, 500 * ms, 1000, 2000};
    cpu_sample now = {1000 * ms + c.after_ms * ms, 500 * ms + c.busy_ms * ms, 1000 + c.idle_ticks,
                      c.all_ticks ? 2000 + c.all_ticks : 0};
    EXPECT_EQ(workers_to_add(before, now, c.pool), c.more);
}

INSTANTIATE_TEST_SUITE_P(
    decisions, worker_growth,
    ::testing::Values(
        // A cold disk: the CPUs idle while every worker lists.
        growth_case{"one_more_for_each_idle_cpu", false, 100, 10, 90, 100, waiting, 8},
        growth_case{"the_idle_ones_of_three_busy", false, 100, 300, 60, 100, waiting, 5},
        growth_case{"up_to_the_most_the_descriptors_allow", false, 100, 10, 90, 100, {2, 5, 0, 8, true}, 3},
        // No more.
        growth_case{"the_first_look_only_samples", true, 100, 10, 90, 100, waiting, 0},
        growth_case{"sooner_than_a_look_after_the_last", false, 10, 1, 9, 10, waiting, 0},
        growth_case{"a_worker_sits_idle", false, 100, 10, 90, 100, {2, 16, 1, 8, true}, 0},
        growth_case{"nothing_waits_or_the_budget_is_full", false, 100, 10, 90, 100, {2, 16, 0, 8, false}, 0},
        growth_case{"half_the_cpus_busy_as_on_a_warm_cache", false, 100, 400, 50, 100, waiting, 0},
        growth_case{"the_cpus_busy_with_other_programs", false, 100, 10, 40, 100, waiting, 0},
        growth_case{"proc_stat_unreadable", false, 100, 10, 0, 0, waiting, 0},
        growth_case{"already_at_the_most", false, 100, 10, 90, 100, {16, 16, 0, 8, true}, 0},
        growth_case{"the_pool_is_off", false, 100, 10, 90, 100, {-1, 16, 0, 8, true}, 0}),
    case_name());

}  // namespace
