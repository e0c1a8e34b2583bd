// worker_pool.h: the read-ahead's worker threads: how many, starting them, their one lock, and work split in parts that the idle ones share.
#ifndef DOSAPI_READ_AHEAD_WORKER_POOL_H
#define DOSAPI_READ_AHEAD_WORKER_POOL_H

#include <pthread.h>
#include <stddef.h>

// The most workers: OSTREL_THREADS is refused above it.
enum { threads_max = 64 };

// What the workers do besides parts: the read-ahead's listings. Each
// function is called by a worker, with the pool's lock held where it says.
struct pool_client {
    // Made by each worker as it starts, for it alone; 0 when no memory is
    // left, and the worker then only takes parts.
    void *(*new_own)(void);
    // With the lock held: work to do now, taken, or 0 when there is none.
    void *(*next_work)(void);
    // Called without the lock, returns with it held: does it, with the
    // worker's own, and hands it over in the same hold of the lock in which
    // the worker then looks for its next work.
    void (*do_work)(void *work, void *own);
    // With the lock held: whether work waits that another worker could
    // take now, for the growth rule.
    bool (*work_waiting)(void);
};

// The walk's thread only, once per process, the first time the walk reads
// ahead: starts the workers, as many as OSTREL_THREADS says, else one for
// each CPU, within what the read-ahead's share of descriptors allows, and
// more later while a disk keeps them waiting (worker_growth.h). The
// descriptors the client may keep open for its work beside the workers'
// own; -1 when the pool is off: a count of 1, one CPU, fewer than 16
// descriptors, or no thread could be started.
int pool_start(const pool_client &client);

// Any thread: whether workers run, read without the lock: a search with
// no workers takes no lock at all.
bool pool_running(void);

// The one lock: the pool's and its client's (the read-ahead's list).
void pool_lock(void);
void pool_unlock(void);
// With the lock held: wakes up to `jobs` idle workers, no more, once the
// lock is let go of; all of them for a negative count.
void pool_wake(int jobs);
// With the lock held: waits on `condition` under the lock.
void pool_wait(pthread_cond_t *condition);

// Work of `parts` parts, done by the caller and the idle workers together.
// The caller's, in its frame, for as long as it takes.
struct shared_job {
    void (*do_part)(shared_job *job, size_t part);
    size_t parts;
    // The pool's own, with the lock held.
    size_t next;        // the next part not yet taken
    size_t unfinished;  // parts not yet done
    shared_job *later;  // the next job with parts to take
    bool caller_waiting;
};
// Any thread, without the lock: puts `job` out to the idle workers; false
// when there are none running, and the caller does it alone. Once it is
// out, the caller may do other work, then finishes it with share_finish.
bool share_start(shared_job *job);
// Takes parts (the oldest job's first, any caller's, so that none waits
// while another has parts left) until none is left of `job`, then waits
// until its last part is done.
void share_finish(shared_job *job);

// Any thread: the parts a worker did rather than their caller, and the most
// workers that ran at once.
void pool_figures(unsigned long long *parts_helped, int *workers_peak);

#endif
