// worker_growth.cpp: the growth rule as a function of two samples, and the samples: the process's CPU time and /proc/stat's idle time.
#include "dosapi/linux/worker_growth.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static uint64_t clock_ns(clockid_t clock)
{
    struct timespec now;
    clock_gettime(clock, &now);
    return (uint64_t)now.tv_sec * 1000000000u + (uint64_t)now.tv_nsec;
}

// /proc/stat's lines "cpuN user nice system idle iowait irq softirq steal",
// for the CPUs `allowed`: another program keeping them busy is no reason for
// more workers. False when it cannot be read.
static bool cpu_ticks(const cpu_set_t &allowed, uint64_t *idle, uint64_t *all)
{
    // The CPUs' lines come first, one for each of up to CPU_SETSIZE; what
    // follows them may be cut off. Too much for a worker's small stack.
    enum { text_bytes = 1 << 17 };
    char *text = (char *)malloc(text_bytes);
    int fd = text ? open("/proc/stat", O_RDONLY | O_CLOEXEC) : -1;
    ssize_t got = fd < 0 ? -1 : read(fd, text, text_bytes - 1);
    if (fd >= 0)
        close(fd);
    if (got <= 0) {
        free(text);
        return false;
    }
    text[got] = '\0';
    *idle = *all = 0;
    for (char *line = text; line && *line; line = strchr(line, '\n'), line = line ? line + 1 : 0) {
        unsigned cpu;
        unsigned long long ticks[8] = {};
        if (sscanf(line, "cpu%u %llu %llu %llu %llu %llu %llu %llu %llu", &cpu, &ticks[0], &ticks[1], &ticks[2],
                   &ticks[3], &ticks[4], &ticks[5], &ticks[6], &ticks[7]) < 6 ||
            cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &allowed))
            continue;
        *idle += ticks[3] + ticks[4];
        for (unsigned long long t : ticks)
            *all += t;
    }
    free(text);
    return *all > 0;
}

cpu_sample take_cpu_sample(const cpu_set_t &allowed)
{
    cpu_sample sample = {clock_ns(CLOCK_MONOTONIC), clock_ns(CLOCK_PROCESS_CPUTIME_ID), 0, 0};
    if (!cpu_ticks(allowed, &sample.idle_ticks, &sample.all_ticks))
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
