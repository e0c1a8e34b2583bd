// memory.cpp: take_memory, give_back_memory, run_program (dosapi.h): blocks for the walk's directory levels from the C heap, and the deep stack the walk recurses on.
#include "dosapi/dosapi.h"
#include "dosapi/host_shared/settings.h"
#include "dosapi/linux/keys.h"

#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/resource.h>

// OSTREL_MEMORY_BLOCKS=N, a test hook, makes memory run out after N blocks,
// so that tests can see what the real program does then.
static int64_t blocks_left = -2;

// The lowest address of the stack the program runs on, 0 when unknown, and
// what is kept below the last level's frame: the search, the statx of an
// entry, the refresh and a signal handler all run below the walk.
static uintptr_t stack_low;
enum { stack_reserve = 256 << 10 };

void *take_memory(size_t bytes)
{
    if (blocks_left == -2) {
        int64_t limit;
        blocks_left = number_setting("OSTREL_MEMORY_BLOCKS", &limit) && limit >= 0 ? limit : -1;
    }
    // The walk takes a block at every level, so a walk deeper than the
    // stack allows ends here, as when the heap runs out, never in a crash.
    uintptr_t frame = (uintptr_t)__builtin_frame_address(0);
    void *block = 0;
    if ((!stack_low || frame - stack_low >= stack_reserve) && blocks_left != 0) {
        if (blocks_left > 0)
            blocks_left--;
        block = malloc(bytes);
    }
    if (!block)
        note_memory_ran_out();
    return block;
}

void give_back_memory(void *block)
{
    free(block);
}

static void note_stack(void)
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return;
    void *low;
    size_t size;
    if (pthread_attr_getstack(&attributes, &low, &size) == 0)
        stack_low = (uintptr_t)low;
    pthread_attr_destroy(&attributes);
}

struct program_run {
    int (*entry)(void);
    int status;
};

static void *run_entry(void *argument)
{
    program_run *run = (program_run *)argument;
    note_stack();
    run->status = run->entry();
    return 0;
}

// The walk recurses once per directory level. Its stack is 32 times the
// soft stack limit (256 MB of address space for the usual 8 MB, 1 GB when
// unlimited), of which only the pages a walk reaches are ever backed by
// memory; `ulimit -s` still bounds it. A thread's stack is mapped whole when
// the thread starts, so under a limit of address space (`ulimit -v`) it
// takes at most a quarter of it, leaving the rest to the heap, and where
// even that cannot be had, half as much, and so on: a stack that is there
// from the start is one the reserve check below can trust. The main
// thread's stack grows only as it is used, and under such a limit can fail
// to, past every check: the program runs on it only when not even the
// smallest thread can be had.
static bool start_program_thread(program_run *run, size_t size, pthread_t *thread)
{
    pthread_attr_t attributes;
    bool started = pthread_attr_init(&attributes) == 0 && pthread_attr_setstacksize(&attributes, size) == 0 &&
                   pthread_create(thread, &attributes, run_entry, run) == 0;
    pthread_attr_destroy(&attributes);
    return started;
}

int run_program(int (*entry)(void))
{
    size_t size = (size_t)1 << 30, smallest = (size_t)PTHREAD_STACK_MIN + stack_reserve;
    struct rlimit limit;
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < size / 32)
        size = (size_t)limit.rlim_cur * 32;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        if (limit.rlim_cur / 4 < size)
            size = (size_t)limit.rlim_cur / 4;
        // The C library gives each thread a heap of its own, and each takes
        // 64 MB of address space (128 MB while it is set up) before it holds
        // a byte: under a limit, the threads share the one heap instead.
        mallopt(M_ARENA_MAX, 1);
    }
    if (size < smallest)
        size = smallest;
    program_run run = {entry, 1};
    pthread_t thread;
    bool started = start_program_thread(&run, size, &thread);
    for (; !started && size / 2 >= smallest; size /= 2)
        started = start_program_thread(&run, size / 2, &thread);
    if (!started) {
        note_stack();
        return entry();
    }
    // Signals to the process go to the program's thread, whose key wait a
    // resize or a continue is to wake; after it, to this one again, for
    // what the exit handlers write.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    pthread_join(thread, 0);
    pthread_sigmask(SIG_SETMASK, &before, 0);
    return run.status;
}
