// worker_pool.cpp: host_check_settings (host.h): the read-ahead's worker threads, their count (OSTREL_THREADS), the one lock, the parts they share, and the growth rule applied.
#include "dosapi/read_ahead/worker_pool.h"

#include "dosapi/host.h"
#include "dosapi/host_shared/settings.h"
#include "dosapi/read_ahead/platform.h"
#include "dosapi/read_ahead/worker_growth.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t work_ready = PTHREAD_COND_INITIALIZER;  // idle workers wait on it
static pthread_cond_t parts_done = PTHREAD_COND_INITIALIZER;  // callers wait on it for their last part

// Set by pool_start on the walk's thread before the first worker starts,
// and only read after:
static pool_client client;
static int cpus;  // the CPUs the process may run on, or OSTREL_THREADS

// Guarded by `lock`:
static int workers;       // running or being started; -1 once found off
static int workers_most;  // the most there may be
static int workers_idle;  // waiting on work_ready
static int workers_running;
static shared_job *first_job, *last_job;  // jobs with parts still to take, oldest first
// Wake-ups owed to idle workers, -1 for all of them: given once the lock is
// let go of, so that no thread waits for the lock while its holder is in
// the kernel waking others.
static int wakes_due;
static bool sampling;          // a worker takes a sample, outside the lock
static cpu_sample last_sample;  // the one the last look took
static unsigned long long parts_helped;
static int workers_peak;

// Written once by pool_start, after the workers started; read by any
// thread without the lock (__atomic).
static bool running;

// Lets go of the lock, then gives the wake-ups owed.
static void unlock_and_wake(void)
{
    int due = wakes_due;
    wakes_due = 0;
    pthread_mutex_unlock(&lock);
    if (due < 0)
        pthread_cond_broadcast(&work_ready);
    for (int i = 0; i < due; i++)
        pthread_cond_signal(&work_ready);
}

// With the lock held, before it is let go of by waiting: the wake-ups owed.
static void wake_now(void)
{
    if (wakes_due < 0)
        pthread_cond_broadcast(&work_ready);
    for (int i = 0; i < wakes_due; i++)
        pthread_cond_signal(&work_ready);
    wakes_due = 0;
}

// ---- How many

// OSTREL_THREADS: a count of 1 to threads_max; 0 when unset or anything else.
static int thread_setting(void)
{
    int64_t count;
    if (!number_setting("OSTREL_THREADS", &count) || count < 1 || count > threads_max)
        return 0;
    return (int)count;
}

void host_check_settings(void)
{
    const char *setting = getenv("OSTREL_THREADS");
    if (!setting || !*setting || thread_setting())
        return;
    char most[16];
    snprintf(most, sizeof most, "%d", (int)threads_max);
    exit(host_refuse("OSTREL_THREADS: \"", setting, "\" is not a count from 1 to ", most, (const char *)0));
}

// OSTREL_THREADS=N, else the CPUs this process may run on; 1 turns the
// read-ahead off. A program checks the setting first (host_check_settings);
// one that does not gets the CPUs for a malformed one.
static int thread_count(bool *fixed)
{
    int count = allowed_cpus();
    int setting = thread_setting();
    *fixed = setting > 0;
    if (*fixed)
        return setting;
    return count > threads_max ? threads_max : count;
}

// ---- The workers

// With `lock` held: takes the next part of the oldest job that has one;
// false when there is none.
static bool take_part(shared_job **job, size_t *part)
{
    shared_job *oldest = first_job;
    if (!oldest)
        return false;
    *job = oldest;
    *part = oldest->next++;
    if (oldest->next >= oldest->parts) {
        first_job = oldest->later;
        if (!first_job)
            last_job = 0;
    }
    return true;
}

// With `lock` held, a part taken is done: its caller goes on after the last.
static void part_done(shared_job *job, bool helped)
{
    if (helped)
        parts_helped++;
    if (--job->unfinished == 0 && job->caller_waiting)
        pthread_cond_broadcast(&parts_done);
}

static void grow_if_waiting(void);

static void *run_worker(void *)
{
    name_thread("ostrel-ahead");
    void *own = client.new_own();
    pthread_mutex_lock(&lock);
    workers_running++;
    if (workers_running > workers_peak)
        workers_peak = workers_running;
    for (;;) {
        void *work = 0;
        shared_job *job = 0;
        size_t part = 0;
        // Parts first: a caller waits for them.
        while (!take_part(&job, &part) && (!own || !(work = client.next_work()))) {
            wake_now();
            workers_idle++;
            pthread_cond_wait(&work_ready, &lock);
            workers_idle--;
        }
        unlock_and_wake();
        if (work) {
            client.do_work(work, own);
            grow_if_waiting();
        } else {
            job->do_part(job, part);
            pthread_mutex_lock(&lock);
            part_done(job, true);
        }
    }
    return 0;
}

// A worker's stack. Its calls go a few frames deep, none holding more than
// the record of one entry looked at (look_at_entry, platform.h): the bytes
// it reads into are on the heap, and it takes no signals, so no handler's
// frame lands on it either. A walk was seen to touch 8 KB of it; the rest
// is room for a sanitizer's frames and reports.
// The usual stack, the soft stack limit (8 MB), would take that much
// address space for each worker, which under a limit of address space
// (ulimit -v) the walk would run out of long before the serial walk does.
enum { worker_stack_bytes = 128 << 10 };

// Without the lock: up to `count` more workers, detached, on small stacks,
// taking no signals (a resize or a continue is to reach the walk's thread
// and wake its key wait); how many started.
static int start_workers(int count)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, worker_stack_bytes);
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    int started = 0;
    for (pthread_t thread; started < count && pthread_create(&thread, &attributes, run_worker, 0) == 0;)
        started++;
    pthread_sigmask(SIG_SETMASK, &before, 0);
    pthread_attr_destroy(&attributes);
    return started;
}

// With `lock` held, after a worker's work; it lets go of the lock to take
// its sample and to start threads, and takes it again.
static void grow_if_waiting(void)
{
    if (sampling || workers <= 0 || workers >= workers_most)
        return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if ((uint64_t)now.tv_sec * 1000000000u + (uint64_t)now.tv_nsec < last_sample.wall_ns + growth_look_ns)
        return;
    sampling = true;
    unlock_and_wake();
    cpu_sample sample = take_cpu_sample();
    pthread_mutex_lock(&lock);
    sampling = false;
    int more = workers_to_add(last_sample, sample,
                              pool_state{workers, workers_most, workers_idle, cpus, client.work_waiting()});
    last_sample = sample;
    if (more <= 0)
        return;
    workers += more;  // counted before they start, so that no other worker starts them too
    unlock_and_wake();
    int started = start_workers(more);
    pthread_mutex_lock(&lock);
    if (started < more)
        workers_most = workers -= more - started;  // a thread could not be had: no more are tried
}

// The read-ahead's share of the walk's descriptors: with fewer than 16 the
// threads stay off and the search alone goes on within its own; else a
// worker for each descriptor it lists with, a quarter of the share at most,
// and the rest kept for the directories' children.
int pool_start(const pool_client &with)
{
    client = with;
    bool fixed;
    int threads = thread_count(&fixed);
    int share = walk_descriptors().read_ahead;
    if (threads < 2 || share < 16) {
        workers = -1;  // no worker runs yet to read it
        return -1;
    }
    cpus = threads;
    int most = share / 4 < threads_max ? share / 4 : threads_max;
    int count = threads < most ? threads : most;
    pthread_mutex_lock(&lock);
    workers = count;
    workers_most = fixed ? count : most;
    pthread_mutex_unlock(&lock);
    int started = start_workers(count);
    pthread_mutex_lock(&lock);
    if (started < count)
        workers_most = workers = started ? started : -1;  // a thread could not be had: no more are tried
    int kept = started ? share - (fixed ? count : most) : -1;
    pthread_mutex_unlock(&lock);
    __atomic_store_n(&running, started > 0, __ATOMIC_RELEASE);
    return kept;
}

bool pool_running(void)
{
    return __atomic_load_n(&running, __ATOMIC_ACQUIRE);
}

void pool_lock(void)
{
    pthread_mutex_lock(&lock);
}

void pool_unlock(void)
{
    unlock_and_wake();
}

void pool_wake(int jobs)
{
    if (wakes_due < 0 || workers_idle == 0)
        return;
    if (jobs < 0) {
        wakes_due = -1;
        return;
    }
    int room = workers_idle - wakes_due;
    wakes_due += jobs < room ? jobs : room;
}

void pool_wait(pthread_cond_t *condition)
{
    wake_now();
    pthread_cond_wait(condition, &lock);
}

// ---- Parts

bool share_start(shared_job *job)
{
    if (!pool_running())
        return false;
    job->next = 0;
    job->unfinished = job->parts;
    job->later = 0;
    job->caller_waiting = false;
    pthread_mutex_lock(&lock);
    (last_job ? last_job->later : first_job) = job;
    last_job = job;
    pool_wake((int)job->parts);
    unlock_and_wake();
    return true;
}

void share_finish(shared_job *job)
{
    pthread_mutex_lock(&lock);
    shared_job *taken;
    size_t part;
    while (job->next < job->parts && take_part(&taken, &part)) {
        unlock_and_wake();
        taken->do_part(taken, part);
        pthread_mutex_lock(&lock);
        part_done(taken, taken != job);
    }
    job->caller_waiting = true;
    wake_now();
    while (job->unfinished)
        pthread_cond_wait(&parts_done, &lock);
    pthread_mutex_unlock(&lock);
}

void pool_figures(unsigned long long *helped, int *peak)
{
    pthread_mutex_lock(&lock);
    *helped = parts_helped;
    *peak = workers_peak;
    pthread_mutex_unlock(&lock);
}
