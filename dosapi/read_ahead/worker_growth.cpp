// worker_growth.cpp: the growth rule as a function of two samples, and the samples: the process's CPU time and the CPUs' idle time the host tells (platform.h).
#include "dosapi/read_ahead/worker_growth.h"

#include "dosapi/read_ahead/platform.h"

#include <time.h>

static uint64_t clock_ns(clockid_t clock)
{
    struct timespec now;
    clock_gettime(clock, &now);
    return (uint64_t)now.tv_sec * 1000000000u + (uint64_t)now.tv_nsec;
}

cpu_sample take_cpu_sample(void)
{
    cpu_sample sample = {clock_ns(CLOCK_MONOTONIC), clock_ns(CLOCK_PROCESS_CPUTIME_ID), 0, 0};
    if (!cpu_ticks(&sample.idle_ticks, &sample.all_ticks))
        sample.idle_ticks = sample.all_ticks = 0;
    return sample;
}

int workers_to_add(const cpu_sample &before, const cpu_sample &now, const pool_state &pool)
{
    // Over less time than a look's the kernel's counts lag; with no earlier
    // sample there is nothing to compare.
    if (pool.workers <= 0 || pool.workers >= pool.workers_most || !before.wall_ns ||
        now.wall_ns < before.wall_ns + growth_look_ns)
        return 0;
    // Only when no worker sits idle: workers waiting for work, or for the
    // walk to take what they listed, would not be helped by more of them.
    if (!pool.work_waiting || pool.workers_idle > 0)
        return 0;
    // The CPUs the process kept busy since the last look; and whether the
    // CPUs were mostly idle, not busy with something else.
    uint64_t busy = (now.process_ns - before.process_ns) / (now.wall_ns - before.wall_ns);
    bool ticks = before.all_ticks && now.all_ticks > before.all_ticks;
    bool idle_mostly = ticks && (now.idle_ticks - before.idle_ticks) * 2 > now.all_ticks - before.all_ticks;
    if (busy * 2 >= (uint64_t)pool.cpus || !idle_mostly)
        return 0;
    // As many more as there were CPUs idle: a cold disk takes many.
    int idle_cpus = pool.cpus - (int)busy, room = pool.workers_most - pool.workers;
    return idle_cpus < room ? idle_cpus : room;
}
