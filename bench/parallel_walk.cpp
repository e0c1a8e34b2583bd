// parallel_walk.cpp: the least a parallel walk can do, as the benchmark's parallel floor: bare_walk's calls over threads.
//
// Usage: parallel_walk [-j THREADS] DIRECTORY; prints the bytes of every file
// below it, as bare_walk does. THREADS is by default the CPUs this process may
// run on (so under taskset, the CPUs it allows); a cold disk wants more, to
// keep more reads in flight. Two kinds of work go to whichever thread is free:
// a directory to open and list, and a slice of a directory's entries, one
// getdents64 buffer of them, to look at with one statx each. The thread that
// lists a directory keeps its last buffer for itself, so a directory that
// fits in one buffer is never handed over, while the buffers of one huge
// directory are spread over every thread.
#include "floor_entries.h"

#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// An open directory; whoever drops its last use closes it. The thread listing
// it holds one use, and so does every slice of it and every subdirectory of it
// still to be opened.
struct directory {
    int fd;
    std::atomic<long> uses;
};

// With no buffer: open the subdirectory name below parent and list it.
// With one: look at the length bytes of parent's entries it holds.
struct work {
    directory *parent;
    std::string name;
    char *buffer;
    long length;
};

static const long buffer_size = 65536;

static std::mutex lock;
static std::condition_variable wake;
// Newest first, so the walk stays near depth first and few directories are
// open at once; a tree of 100,000 directories in breadth first would hold
// them all open.
static std::vector<work> pending;
// Handed out and not yet done, and the root's listing; at 0 the walk is over.
static long unfinished = 1;
static std::atomic<unsigned long long> total;
static long threads;
// Slices handed out and not yet taken; a directory's lister stops reading
// ahead at twice the threads, so memory stays bounded however wide it is.
static std::atomic<long> slices_waiting;

// Each thread keeps up to two buffers for the directories it lists, freed
// when the walk is over; a buffer handed over is kept, or freed, by the
// thread that looks at it.
static thread_local std::vector<char *> spare;

static char *take_buffer()
{
    if (spare.empty())
        return (char *)malloc(buffer_size);
    char *buffer = spare.back();
    spare.pop_back();
    return buffer;
}

static void give_back(char *buffer)
{
    if (spare.size() < 2)
        spare.push_back(buffer);
    else
        free(buffer);
}

static void hand_out(directory *parent, const char *name, char *buffer, long length)
{
    parent->uses++;
    {
        std::lock_guard<std::mutex> guard(lock);
        pending.push_back(work{parent, name, buffer, length});
        unfinished++;
    }
    wake.notify_one();
}

static void drop(directory *d)
{
    if (d->uses.fetch_sub(1) == 1) {
        close(d->fd);
        delete d;
    }
}

static void look_at(directory *d, const char *buffer, long length)
{
    total += floor_entries(d->fd, buffer, length, [&](const char *name) { hand_out(d, name, nullptr, 0); });
}

// Every buffer but the last goes to the others as soon as the next one is
// read; only the end of the directory shows which buffer was the last.
static void list(directory *d)
{
    char *held = take_buffer();
    long held_length = syscall(SYS_getdents64, d->fd, held, buffer_size);
    while (held_length > 0) {
        if (slices_waiting >= 2 * threads) {
            look_at(d, held, held_length);
            held_length = syscall(SYS_getdents64, d->fd, held, buffer_size);
            continue;
        }
        char *next = take_buffer();
        long got = syscall(SYS_getdents64, d->fd, next, buffer_size);
        if (got <= 0) {
            give_back(next);
            break;
        }
        slices_waiting++;
        hand_out(d, "", held, held_length);
        held = next;
        held_length = got;
    }
    if (held_length > 0)
        look_at(d, held, held_length);
    give_back(held);
    drop(d);
}

static void finish_one()
{
    std::lock_guard<std::mutex> guard(lock);
    if (--unfinished == 0)
        wake.notify_all();
}

static void do_work(work &w)
{
    if (w.buffer) {
        slices_waiting--;
        look_at(w.parent, w.buffer, w.length);
        give_back(w.buffer);
        drop(w.parent);
        return;
    }
    int fd = openat(w.parent->fd, w.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    drop(w.parent);
    if (fd >= 0)
        list(new directory{fd, {1}});
}

static void serve()
{
    for (;;) {
        std::unique_lock<std::mutex> guard(lock);
        wake.wait(guard, [] { return !pending.empty() || unfinished == 0; });
        if (pending.empty())
            break;
        work w = std::move(pending.back());
        pending.pop_back();
        guard.unlock();
        do_work(w);
        finish_one();
    }
    for (char *buffer : spare)
        free(buffer);
    spare.clear();
}

static int usage()
{
    fprintf(stderr, "usage: parallel_walk [-j THREADS] DIRECTORY\n");
    return 1;
}

int main(int argc, char **argv)
{
    cpu_set_t cpus;
    threads = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    int at = 1;
    if (argc == 4 && strcmp(argv[1], "-j") == 0) {
        char *end;
        threads = strtol(argv[2], &end, 10);
        if (*end || threads < 1 || threads > 4096)
            return usage();
        at = 3;
    }
    int root = argc == at + 1 ? open(argv[at], O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (root < 0)
        return usage();
    // The main thread lists the root and then serves like the others, so
    // THREADS threads walk in all.
    std::vector<std::thread> others;
    for (long i = 1; i < threads; i++)
        others.emplace_back(serve);
    list(new directory{root, {1}});
    finish_one();
    serve();
    for (std::thread &other : others)
        other.join();
    printf("%llu\n", total.load());
    return 0;
}
