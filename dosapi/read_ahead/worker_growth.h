// worker_growth.h: the growth rule, how many more workers a walk that keeps them waiting on a disk wants, decided from two samples of the CPUs' time.
#ifndef DOSAPI_READ_AHEAD_WORKER_GROWTH_H
#define DOSAPI_READ_AHEAD_WORKER_GROWTH_H

#include <stdint.h>

// On a cold cache the workers spend most of their time asleep in the disk,
// and a disk serves many requests at once: more requests in flight, that
// is more workers, then make the walk faster, where on a warm cache they
// would only take turns on the CPUs. So now and then (every growth_look_ns)
// a worker samples how busy the process kept the CPUs: when it used less
// than half of them while every worker was listing and more directories
// waited, and the CPUs were mostly idle rather than busy with other
// programs, as many more workers start as CPUs were idle, up to the most
// the descriptors allow. OSTREL_THREADS=N fixes the number.
enum { growth_look_ns = 50000000 };

// One look at the clocks: taken outside any lock, since it reads the
// kernel's counts of the CPUs' time (cpu_ticks).
struct cpu_sample {
    uint64_t wall_ns;     // the monotonic clock; 0 for no sample yet
    uint64_t process_ns;  // the CPU time of the whole process
    // The time the CPUs this process may run on spent idle (or idle
    // waiting for a disk) and in all, in the kernel's ticks; both 0 when
    // they could not be told.
    uint64_t idle_ticks, all_ticks;
};
// Any thread, once allowed_cpus has run: the sample now, over the CPUs the
// process may run on.
cpu_sample take_cpu_sample(void);

// What the pool was doing when the later sample was taken.
struct pool_state {
    int workers;       // running or starting
    int workers_most;  // the most the descriptors allow, or OSTREL_THREADS
    int workers_idle;  // waiting for work
    int cpus;          // the CPUs the process may run on
    bool work_waiting; // directories wait that a worker may take now
};

// Any thread, a pure function: how many workers to start, from the sample
// of the last look (`before`, wall_ns 0 when there was none) and the one
// just taken; 0 for none.
int workers_to_add(const cpu_sample &before, const cpu_sample &now, const pool_state &pool);

#endif
