// read_ahead.cpp: worker threads that list the directories the walk enters next, in the order it enters them.
#include "dosapi/linux/walk.h"

#include "dosapi/host.h"
#include "dosapi/linux/settings.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

// The walk lists a directory whole, then enters its subdirectories in the
// order the listing gave them, depth first. So once a directory is listed,
// the directories entered next are known, and in which order: its
// subdirectories come right after it. The directories known and not yet
// entered form one list in that order; the workers take the first one not
// yet taken, open it below its parent's descriptor, list it and look at
// every entry as the serial search does (look_at_entry), and put its
// subdirectories after it. The walk takes the first directory of the list
// when it is the one it asks for: listed already, waited for while a worker
// lists it, or listed by the walk's own thread when no worker has started
// it. When it asks for one further along, it passed by those before it
// (and all they hold), which are dropped. Anything the list does not hold,
// or holds but could not list within its budget, the search lists as it
// would with no threads. Either way the walk gets the same entries in the
// same order.

// What is held at once: listings done and not yet taken, the bytes of one
// listing, the directories known, and descriptors (set at the start).
enum {
    held_bytes_max = 4 << 20,
    held_listings_max = 512,
    listing_bytes_max = 1 << 20,
    nodes_max = 1 << 14,
    threads_max = 64
};

// A listing is one block: this, then its entries.
struct listing {
    size_t used, capacity, read;  // in bytes, from the block's start
    int16_t failure;
    int error;  // the errno behind the failure
};
static const size_t listing_start = (sizeof(listing) + 7) & ~(size_t)7;

// One entry in a listing's bytes, its name and NUL after it, padded to 8.
struct listed_entry {
    uint64_t size;
    int64_t modified;
    uint64_t device, inode;
    uint16_t name_length;
    uint8_t kind;
    bool writable;
    bool linked;
};

// A directory listed whose subdirectories are still to be opened from it:
// its descriptor, shared by their nodes, and how many of them still hold it.
struct open_parent {
    int fd;
    int users;
};

enum node_state { node_queued, node_working, node_done, node_declined };

// A directory the walk will enter.
struct node {
    node *previous, *next;  // in the order the walk enters them
    node *queued_previous, *queued_next;  // among those not yet taken, in the same order
    open_parent *parent;    // 0 once opened, or when there is nothing to open it from
    char *path;             // from the drive's root, "a/b"; "" for the root (after the node, in its block)
    size_t path_length;
    const char *name;       // its last name, "." for the root
    const char *mount_points;
    drive_mount mount;
    bool mounts_below;
    node_state state;
    bool dropped;  // the walk went elsewhere while it was listed: its lister frees it
    bool by_worker;  // once taken, done: listed by a worker rather than the walk's thread
    bool for_walk;   // queued, but left for the walk to list: it asks for it next
    listing *result;
};

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t work_ready = PTHREAD_COND_INITIALIZER;
static pthread_cond_t listed = PTHREAD_COND_INITIALIZER;

// All below is guarded by `lock`.
static node *first, *last;
// The directories not yet taken, in the walk's order: the workers take the
// first, the one the walk will need soonest.
static node *first_queued, *last_queued;
static size_t held_bytes;
static int held_listings, nodes_known, parents_open, parents_open_max;
static int workers;  // -1 once found to be off; counted before they start
static int workers_idle, workers_running;
static node *walk_waits_for;  // the node the walk waits for a worker to list
static read_ahead_figures figures;

// ---- Listings

static size_t entry_bytes(size_t name_length)
{
    return (sizeof(listed_entry) + name_length + 1 + 7) & ~(size_t)7;
}

// The listing with the entry added (it may have moved); 0 when it would
// grow past its budget or no memory is left, and then it is freed.
static listing *append_entry(listing *list, const char *name, const entry_facts &facts)
{
    size_t name_length = strlen(name), needed = entry_bytes(name_length);
    if (list->used + needed > list->capacity) {
        size_t capacity = list->capacity * 2;
        listing *grown = capacity > listing_bytes_max ? 0 : (listing *)realloc(list, capacity);
        if (!grown) {
            free(list);
            return 0;
        }
        list = grown;
        list->capacity = capacity;
    }
    listed_entry *entry = (listed_entry *)((char *)list + list->used);
    *entry = listed_entry{facts.size,  facts.modified, facts.device,   facts.inode,
                          (uint16_t)name_length, facts.kind, facts.writable, facts.linked};
    memcpy(entry + 1, name, name_length + 1);
    list->used += needed;
    return list;
}

bool listing_next(listing *list, const char **name, entry_facts *facts)
{
    if (list->read >= list->used)
        return false;
    const listed_entry *entry = (const listed_entry *)((char *)list + list->read);
    *name = (const char *)(entry + 1);
    *facts = entry_facts{entry->size, entry->modified, entry->device,   entry->inode,
                         entry->kind, entry->writable, entry->linked};
    list->read += entry_bytes(entry->name_length);
    return true;
}

int16_t listing_failure(const listing *list)
{
    return list->failure;
}

int listing_error(const listing *list)
{
    return list->error;
}

void listing_free(listing *list)
{
    free(list);
}

static listing *new_listing(void)
{
    listing *list = (listing *)malloc(4096);
    if (list)
        *list = listing{listing_start, 4096, listing_start, 0, 0};
    return list;
}

// ---- Nodes, with `lock` held

// Puts `n` among the queued before `at` (at their end when `at` is 0).
static void queue_before(node *at, node *n)
{
    n->queued_next = at;
    n->queued_previous = at ? at->queued_previous : last_queued;
    (n->queued_previous ? n->queued_previous->queued_next : first_queued) = n;
    (at ? at->queued_previous : last_queued) = n;
}

static void unqueue(node *n)
{
    (n->queued_previous ? n->queued_previous->queued_next : first_queued) = n->queued_next;
    (n->queued_next ? n->queued_next->queued_previous : last_queued) = n->queued_previous;
}

static void unlink_node(node *n)
{
    (n->previous ? n->previous->next : first) = n->next;
    (n->next ? n->next->previous : last) = n->previous;
}

static void insert_after(node *at, node *n)
{
    n->previous = at;
    n->next = at ? at->next : first;
    (n->next ? n->next->previous : last) = n;
    (at ? at->next : first) = n;
}

// Wakes as many idle workers as there is new work for, no more.
static void wake_workers(int jobs)
{
    for (int i = 0; i < jobs && i < workers_idle; i++)
        pthread_cond_signal(&work_ready);
}

// With `lock` held, unless there is none (0): one user fewer, and when it
// was the last, its descriptor for the caller to close, else -1. A worker's
// listing closes it once it has let go of the lock; the walk's take and its
// drops (through free_node) close it with the lock still held.
static int release_parent(open_parent *p)
{
    if (!p || --p->users > 0)
        return -1;
    int fd = p->fd;
    parents_open--;
    free(p);
    return fd;
}

static void note_parent_open(void)
{
    parents_open++;
    if (parents_open > figures.descriptors_kept_peak)
        figures.descriptors_kept_peak = parents_open;
}

static void close_if_open(int fd)
{
    if (fd >= 0)
        close(fd);
}

static void free_node(node *n)
{
    close_if_open(release_parent(n->parent));
    listing_free(n->result);
    free(n);
}

// A subdirectory `name` of `parent`, not yet in any list.
static node *new_child(const node *parent, const char *name)
{
    size_t name_length = strlen(name);
    size_t at = parent->path_length ? parent->path_length + 1 : 0, length = at + name_length;
    node *n = (node *)malloc(sizeof(node) + length + 1);
    if (!n)
        return 0;
    char *path = (char *)(n + 1);
    memcpy(path, parent->path, parent->path_length);
    if (at)
        path[at - 1] = '/';
    memcpy(path + at, name, name_length + 1);
    *n = node{};
    n->path = path;
    n->path_length = length;
    n->name = path + at;
    n->mount_points = parent->mount_points;
    n->mount = parent->mount;
    n->mounts_below = mount_points_below(n->mount_points, path, length);
    n->state = node_declined;
    return n;
}

// The subdirectories of a listing as nodes chained by `next`; how many.
static int new_children(const node *parent, listing *list, node **children)
{
    int count = 0;
    node **tail = children;
    const char *name;
    entry_facts facts;
    while (listing_next(list, &name, &facts)) {
        if (facts.kind != entry_directory)
            continue;
        node *child = new_child(parent, name);
        if (!child)
            break;
        *tail = child;
        tail = &child->next;
        count++;
    }
    *tail = 0;
    list->read = listing_start;
    return count;
}

// With `lock` held: the subdirectories after the node just listed, in the
// walk's order, to be opened from `from` (0 when the budget has no room for
// its descriptor: then the search lists them). Among the queued they come
// right before the first one after them in the walk's order: the nodes
// between were taken after this one, by the other workers, so there are few.
// When the walk is at the node (it listed it, or waits for it), the first
// of them is the directory it asks for next, and it lists that one itself
// rather than wait for a worker: down a chain of single directories the
// walk's thread then lists every level, with no worker woken and none
// waited for, as fast as with no threads.
static void add_children(node *n, node *children, int count, open_parent *from, bool walk_is_here)
{
    if (!children)
        return;
    node *after = n->next;
    while (after && after->state != node_queued)
        after = after->next;
    node *at = n;
    for (node *child = children, *next; child; at = child, child = next) {
        next = child->next;
        insert_after(at, child);
        if (from) {
            child->parent = from;
            child->state = node_queued;
            child->for_walk = walk_is_here && child == children;
            queue_before(after, child);
        }
    }
    if (from)
        from->users = count;
    nodes_known += count;
}

// A directory's reads start from the first buffer with none made ahead.
static void start_reading(entries_read *read)
{
    read->current = 0;
    read->has_next = false;
    read->count = 0;
}

// A thread's own buffer for reading directories (too big for a worker's
// stack), or 0 when no memory is left.
static entries_read *new_entries_read(void)
{
    entries_read *read = (entries_read *)malloc(sizeof(entries_read));
    if (read)
        start_reading(read);
    return read;
}

// Lists a node that the caller has marked node_working, reading it into the
// caller's own `read`, and hands it over to the walk's list. `by_walk`: the
// caller is the walk's thread, else a worker, who takes the next work there
// is itself once done.
static void list_node(node *n, entries_read *read, bool by_walk)
{
    int fd = open_below(n->parent->fd, n->name);
    listing *list = fd < 0 ? 0 : new_listing();
    start_reading(read);
    read->directory_path = n->path;
    read->directory_length = n->path_length;
    bool whole = list != 0;
    int16_t failure = 0;
    int error = 0;
    while (whole) {
        long got = read_and_look(fd, read, n->mounts_below, n->mount);
        if (got <= 0) {
            if (got < 0 && !failure) {
                failure = dos_error(errno);
                error = errno;
            }
            break;
        }
        for (size_t i = 0; i < read->count && whole; i++) {
            const looked_entry &entry = read->entries[i];
            if (entry.looked > 0 && !failure) {
                failure = entry.looked;
                error = entry.error;
            }
            if (entry.looked == 0) {
                list = append_entry(list, entry.name, entry.facts);
                whole = list != 0;
            }
        }
    }
    if (list) {
        list->failure = failure;
        list->error = error;
    }
    node *children = 0;
    int count = whole ? new_children(n, list, &children) : 0;
    open_parent *from = count ? (open_parent *)malloc(sizeof(open_parent)) : 0;

    pthread_mutex_lock(&lock);
    figures.listings_made++;
    int closing = release_parent(n->parent);
    n->parent = 0;
    bool dropped = n->dropped;
    if (!whole || dropped) {
        // Too big to hold, or unreadable: listed the usual way, which also
        // gives the reason the directory cannot be opened.
        n->state = node_declined;
    } else {
        n->result = list;
        list = 0;
        n->state = node_done;
        held_bytes += n->result->used;
        held_listings++;
        // Past the nodes kept at once, the children are freed below, and
        // the search lists them.
        if (nodes_known + count <= nodes_max) {
            open_parent *kept = 0;
            if (from && parents_open < parents_open_max) {
                kept = from;
                from = 0;
                *kept = open_parent{fd, 0};
                note_parent_open();
                fd = -1;
            }
            bool walk_is_here = by_walk || walk_waits_for == n;
            add_children(n, children, count, kept, walk_is_here);
            // Those the walk is to list itself, and the one a worker lister
            // takes next, need nobody woken.
            if (kept)
                wake_workers(count - walk_is_here - !by_walk);
            children = 0;
        }
    }
    if (walk_waits_for == n)
        pthread_cond_signal(&listed);
    pthread_mutex_unlock(&lock);

    close_if_open(closing);
    close_if_open(fd);
    free(from);
    listing_free(list);
    for (node *child = children, *next; child; child = next) {
        next = child->next;
        free_node(child);
    }
    if (dropped)
        free_node(n);
}

// Set when a worker found work but the budget full, so that only then do
// the workers need waking as the walk frees the budget.
static bool stopped_for_budget;

static node *next_to_list(void)
{
    node *n = first_queued && first_queued->for_walk ? first_queued->queued_next : first_queued;
    if (!n)
        return 0;
    if (held_bytes >= held_bytes_max || held_listings >= held_listings_max) {
        stopped_for_budget = true;
        return 0;
    }
    unqueue(n);
    return n;
}

// ---- More workers for a disk that keeps them waiting
//
// On a cold cache the workers spend most of their time asleep in the disk,
// and a disk serves many requests at once: more requests in flight, that
// is more workers, then make the walk faster, where on a warm cache they
// would only take turns on the CPUs. So every 50 ms a worker looks at how
// busy the process kept the CPUs (over less time the kernel's counts lag):
// when it used less than half of them while every worker was listing and
// more directories waited, and the CPUs were mostly idle rather than busy
// with other programs, as many more workers start as CPUs were idle, up to
// the most the descriptors allow. OSTREL_THREADS=N fixes the number.

enum { busy_look_ns = 50000000 };

static int workers_most, cpus;  // guarded by `lock`, as is what follows
static cpu_set_t allowed_cpus;
static uint64_t busy_looked_at, busy_cpu_at, idle_ticks_at, all_ticks_at;

// The time the CPUs this process may run on spent idle (or idle waiting
// for a disk) and in all, in the kernel's ticks, from /proc/stat; false
// when it cannot be read. Another program keeping them busy is no reason
// for more workers.
static bool cpu_ticks(uint64_t *idle, uint64_t *all)
{
    int fd = open("/proc/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    static char text[65536];
    ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0)
        return false;
    text[got] = '\0';
    *idle = *all = 0;
    for (char *line = text; line && *line; line = strchr(line, '\n'), line = line ? line + 1 : 0) {
        unsigned cpu;
        unsigned long long ticks[8] = {};
        if (sscanf(line, "cpu%u %llu %llu %llu %llu %llu %llu %llu %llu", &cpu, &ticks[0], &ticks[1], &ticks[2],
                   &ticks[3], &ticks[4], &ticks[5], &ticks[6], &ticks[7]) < 6 ||
            cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &allowed_cpus))
            continue;
        *idle += ticks[3] + ticks[4];
        for (unsigned long long t : ticks)
            *all += t;
    }
    return *all > 0;
}

static uint64_t clock_ns(clockid_t clock)
{
    struct timespec now;
    clock_gettime(clock, &now);
    return (uint64_t)now.tv_sec * 1000000000u + (uint64_t)now.tv_nsec;
}

static bool start_worker(void);

// With `lock` held, after a listing; it may let go of the lock and take it again.
static void more_workers_if_waiting(void)
{
    if (workers <= 0 || workers >= workers_most)
        return;
    uint64_t now = clock_ns(CLOCK_MONOTONIC);
    if (now - busy_looked_at < busy_look_ns)
        return;
    uint64_t cpu = clock_ns(CLOCK_PROCESS_CPUTIME_ID), idle = 0, all = 0;
    bool ticks = cpu_ticks(&idle, &all);
    // CPUs kept busy, from the time the process ran in the last look; and
    // whether the CPUs were mostly idle, not busy with something else.
    int busy = busy_looked_at ? (int)((cpu - busy_cpu_at) / (now - busy_looked_at)) : cpus;
    bool idle_mostly = ticks && all_ticks_at && (idle - idle_ticks_at) * 2 > all - all_ticks_at;
    busy_looked_at = now;
    busy_cpu_at = cpu;
    idle_ticks_at = idle;
    all_ticks_at = all;
    // Only when no worker sits idle: workers waiting for the budget, or for
    // work, would not be helped by more of them.
    if (!first_queued || workers_idle > 0 || stopped_for_budget || busy * 2 >= cpus || !idle_mostly)
        return;
    // As many more as there were CPUs idle: a cold disk takes many.
    int more = cpus - busy < workers_most - workers ? cpus - busy : workers_most - workers;
    workers += more;
    pthread_mutex_unlock(&lock);
    int started = 0;
    while (started < more && start_worker())
        started++;
    pthread_mutex_lock(&lock);
    if (started < more)
        workers_most = workers -= more - started;
}

// ---- Large reads, looked at by every thread that is free
//
// A read of a directory holds up to 2,730 entries, and looking at each is a
// statx: in a directory of many files that is nearly all the work, and the
// reader would do it alone. So the entries of a large read go out in parts
// to the idle workers, the reader taking parts too, and the reader goes on
// once every part is done: its entries come out as they would one by one.

enum { part_entries = 64 };

struct looking {
    int directory;
    looked_entry *entries;
    size_t count, next;  // the first entry of the next part not yet taken
    size_t unfinished;   // parts not yet done
    bool mounts_below;
    const drive_mount *mount;
    looking *later;  // the next read with parts to take
    bool reader_waiting;
};

// With `lock` held: the reads whose parts are still to be taken, oldest first.
static looking *first_looking, *last_looking;
static pthread_cond_t parts_done = PTHREAD_COND_INITIALIZER;

static void look_at_part(looking *l, size_t from)
{
    size_t to = from + part_entries < l->count ? from + part_entries : l->count;
    for (size_t i = from; i < to; i++) {
        looked_entry &entry = l->entries[i];
        entry.looked = look_at_entry(l->directory, entry.name, entry.type, l->mounts_below, *l->mount, &entry.facts);
        entry.error = entry.looked > 0 ? errno : 0;
    }
}

// With `lock` held: takes the next part of the oldest read that has one;
// false when there is none.
static bool take_part(looking **l, size_t *from)
{
    looking *oldest = first_looking;
    if (!oldest)
        return false;
    *l = oldest;
    *from = oldest->next;
    oldest->next += part_entries;
    if (oldest->next >= oldest->count) {
        first_looking = oldest->later;
        if (!first_looking)
            last_looking = 0;
    }
    return true;
}

// With `lock` held, a part taken is done: the reader goes on after the last.
static void part_done(looking *l, bool helped)
{
    if (helped)
        figures.parts_helped++;
    if (--l->unfinished == 0 && l->reader_waiting)
        pthread_cond_broadcast(&parts_done);
}

long read_and_look(int directory, entries_read *read, bool mounts_below, const drive_mount &mount)
{
    long got;
    if (read->has_next) {
        read->has_next = false;
        read->current ^= 1;
        got = read->next_got;
        errno = read->next_error;
    } else {
        got = syscall(SYS_getdents64, directory, read->bytes[read->current], listing_read_bytes);
    }
    int error = errno;
    const char *bytes = read->bytes[read->current];
    read->count = 0;
    for (long at = 0; at < got; at += ((const linux_dirent64 *)(bytes + at))->d_reclen) {
        const linux_dirent64 *entry = (const linux_dirent64 *)(bytes + at);
        if (entry_excluded(read, entry->d_name))
            continue;
        read->entries[read->count++] = looked_entry{entry->d_name, entry->d_type, 0, entry_facts{}, 0};
    }
    looking l = {directory, read->entries, read->count, 0, (read->count + part_entries - 1) / part_entries,
                 mounts_below, &mount, 0, false};
    // A read of one part, or with no workers, is looked at here alone.
    bool in_parts = l.unfinished >= 2;
    if (in_parts) {
        pthread_mutex_lock(&lock);
        if (workers <= 0) {
            pthread_mutex_unlock(&lock);
            in_parts = false;
        }
    }
    if (!in_parts) {
        for (size_t from = 0; from < l.count; from += part_entries)
            look_at_part(&l, from);
        errno = error;
        return got;
    }
    (last_looking ? last_looking->later : first_looking) = &l;
    last_looking = &l;
    wake_workers((int)l.unfinished);
    pthread_mutex_unlock(&lock);
    // A read this large has more after it, most likely: the next one is made
    // now, while the workers look at this one, so that reading the
    // directory and looking at its entries go on together.
    read->next_got = syscall(SYS_getdents64, directory, read->bytes[read->current ^ 1], listing_read_bytes);
    read->next_error = errno;
    read->has_next = true;
    pthread_mutex_lock(&lock);
    looking *taken_from;
    size_t from;
    // The reader takes parts as the helpers do, any read's, so that none
    // waits while another has parts left.
    while (l.next < l.count && take_part(&taken_from, &from)) {
        pthread_mutex_unlock(&lock);
        look_at_part(taken_from, from);
        pthread_mutex_lock(&lock);
        part_done(taken_from, taken_from != &l);
    }
    l.reader_waiting = true;
    while (l.unfinished)
        pthread_cond_wait(&parts_done, &lock);
    pthread_mutex_unlock(&lock);
    errno = error;
    return got;
}

static void *run_worker(void *)
{
    pthread_setname_np(pthread_self(), "ostrel-ahead");
    entries_read *read = new_entries_read();
    pthread_mutex_lock(&lock);
    workers_running++;
    if (workers_running > figures.workers_peak)
        figures.workers_peak = workers_running;
    for (;;) {
        node *n = 0;
        looking *l;
        size_t from;
        // Parts first: a reader waits for them.
        while (!take_part(&l, &from) && (!read || !(n = next_to_list()))) {
            workers_idle++;
            pthread_cond_wait(&work_ready, &lock);
            workers_idle--;
        }
        if (n)
            n->state = node_working;
        pthread_mutex_unlock(&lock);
        if (n)
            list_node(n, read, false);
        else
            look_at_part(l, from);
        pthread_mutex_lock(&lock);
        if (n)
            more_workers_if_waiting();
        else
            part_done(l, true);
    }
    return 0;
}

// With `lock` held: takes `n` out of the list, for good. One a worker is
// listing is marked, and its lister frees it without adding its children.
static void drop_node(node *n)
{
    unlink_node(n);
    nodes_known--;
    if (n->state == node_queued)
        unqueue(n);
    if (n->state == node_done) {
        held_bytes -= n->result->used;
        held_listings--;
    }
    if (n->state == node_working)
        n->dropped = true;
    else
        free_node(n);
}

static void drop_all(void)
{
    while (first)
        drop_node(first);
}

// ---- Starting: how many threads, and how many descriptors they may hold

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
    exit(host_refuse("ostrel", "OSTREL_THREADS: \"", setting, "\" is not a count from 1 to ", most, (const char *)0));
}

// OSTREL_THREADS=N, else the CPUs this process may run on; 1 turns the
// read-ahead off. A program checks the setting first (host_check_settings);
// one that does not gets the CPUs for a malformed one.
static int thread_count(bool *fixed)
{
    int setting = thread_setting();
    *fixed = setting > 0;
    if (*fixed)
        return setting;
    if (sched_getaffinity(0, sizeof allowed_cpus, &allowed_cpus) != 0)
        return 1;
    int count = CPU_COUNT(&allowed_cpus);
    return count > threads_max ? threads_max : count;
}

// A worker's stack. Its calls go a few frames deep, none holding more than
// a statx record: the bytes it reads into are on the heap, and it takes no
// signals, so no handler's frame lands on it either. A walk was seen to
// touch 8 KB of it; the rest is room for a sanitizer's frames and reports.
// The usual stack, the soft stack limit (8 MB), would take that much
// address space for each worker, which under a limit of address space
// (ulimit -v) the walk would run out of long before the serial walk does.
enum { worker_stack_bytes = 128 << 10 };

// One worker more, detached, on a small stack, taking no signals (a resize
// or a continue is to reach the walk's thread and wake its key wait); false
// when none could be started.
static bool start_worker(void)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, worker_stack_bytes);
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    pthread_t thread;
    bool started = pthread_create(&thread, &attributes, run_worker, 0) == 0;
    pthread_sigmask(SIG_SETMASK, &before, 0);
    pthread_attr_destroy(&attributes);
    return started;
}

// With `lock` held. The read-ahead's share of the walk's descriptors: with
// fewer than 16 the threads stay off and the search alone goes on within
// its own; else a worker for each descriptor it lists with, a quarter of
// the share at most, and the rest kept for the directories' children.
static void start_workers(void)
{
    bool fixed;
    int threads = thread_count(&fixed);
    int share = walk_descriptors().read_ahead;
    workers = -1;
    if (threads < 2 || share < 16)
        return;
    cpus = threads;
    int most = share / 4 < threads_max ? share / 4 : threads_max;
    int count = threads < most ? threads : most;
    workers_most = fixed ? count : most;
    parents_open_max = share - workers_most;
    int started = 0;
    while (started < count && start_worker())
        started++;
    workers = started ? started : -1;
    if (started < count)
        workers_most = started;  // a thread could not be had: no more are tried
}

// Directories the walk took from the list in one go, done or declined, in
// the walk's order and chained by `next`: the walk thread's own, so that
// most directories cost it no lock at all.
static node *taken;
enum { taken_max = 64 };

static void free_taken(void)
{
    while (node *n = taken) {
        taken = n->next;
        free_node(n);
    }
}

bool read_ahead_start(int root, const char *mount_points, const drive_mount &mount)
{
    free_taken();
    pthread_mutex_lock(&lock);
    if (workers == 0)
        start_workers();
    drop_all();
    node *n = workers > 0 ? (node *)malloc(sizeof(node) + 1) : 0;
    open_parent *from = n ? (open_parent *)malloc(sizeof(open_parent)) : 0;
    int fd = from ? dup(root) : -1;
    if (fd >= 0) {
        // The root is listed from "." below a descriptor of its own.
        *from = open_parent{fd, 1};
        note_parent_open();
        *n = node{};
        n->path = (char *)(n + 1);
        n->path[0] = '\0';
        n->name = ".";
        n->mount_points = mount_points;
        n->mount = mount;
        n->mounts_below = mount_points_below(mount_points, "", 0);
        n->parent = from;
        n->state = node_queued;
        insert_after(0, n);
        queue_before(0, n);
        nodes_known++;
        wake_workers(1);
    } else {
        free(n);
        free(from);
    }
    pthread_mutex_unlock(&lock);
    return fd >= 0;
}

void read_ahead_stop(void)
{
    free_taken();
    pthread_mutex_lock(&lock);
    drop_all();
    pthread_mutex_unlock(&lock);
}

// With `lock` held, `n`, the first of the list, once settled, that is done
// or declined (listed here first when no worker has started it): it and
// the ones settled right after it go to `taken`.
static void take_settled(node *n)
{
    static entries_read *read;
    node *listed_here = 0;
    while (n->state == node_working) {
        walk_waits_for = n;
        pthread_cond_wait(&listed, &lock);
    }
    walk_waits_for = 0;
    if (n->state == node_queued) {
        unqueue(n);
        n->state = node_declined;  // unless it can be listed here: no memory, and the search lists it
        if (read || (read = new_entries_read())) {
            n->state = node_working;
            pthread_mutex_unlock(&lock);
            list_node(n, read, true);
            pthread_mutex_lock(&lock);
            listed_here = n;
        }
    }
    node **tail = &taken;
    for (int count = 0; n && count < taken_max; count++, n = first) {
        if (n->state == node_done) {
            held_bytes -= n->result->used;
            held_listings--;
            n->by_worker = n != listed_here;
        } else if (n->state != node_declined) {
            break;
        }
        unlink_node(n);
        nodes_known--;
        int closing = release_parent(n->parent);
        n->parent = 0;
        close_if_open(closing);
        *tail = n;
        tail = &n->next;
    }
    *tail = 0;
    // Workers that stopped for the budget go on once half of it is free,
    // all at once rather than one wake-up per directory.
    if (stopped_for_budget && held_listings < held_listings_max / 2 && held_bytes < held_bytes_max / 2) {
        stopped_for_budget = false;
        wake_workers(workers_idle);
    }
}

static bool is_node_of(const node *n, const char *path, size_t length)
{
    return n->path_length == length && memcmp(n->path, path, length) == 0;
}

// Whether `n` lies below the directory of which `path` is a subdirectory,
// that directory being its first `parent_length` bytes ("" for the root;
// the root itself lies below none).
static bool lies_beside(const node *n, const char *path, size_t length, size_t parent_length)
{
    return length > 0 && n->path_length > parent_length && memcmp(n->path, path, parent_length) == 0 &&
           (parent_length == 0 || n->path[parent_length] == '/');
}

// The node of `path` among `n` and the nodes after it, when only nodes
// lying beside it come before it; else 0. `n` is the first of `taken` or,
// with `lock` held, of the list; *`end` is set when the nodes ran out first.
static node *further_along(node *n, const char *path, size_t length, size_t parent_length, bool *end)
{
    *end = false;
    for (; n; n = n->next) {
        if (is_node_of(n, path, length))
            return n;
        if (!lies_beside(n, path, length, parent_length))
            return 0;
    }
    *end = true;
    return 0;
}

// Listings the walk took, and those of them a worker made: the walk
// thread's own counts.
static uint64_t listings_taken, taken_from_workers;

// The walk enters a directory's subdirectories one after the other, each
// with all it holds, in the order of the list; so when it asks for one that
// lies further along, the ones before it that lie beside it (and within
// those) are the ones the walk passed by, as it does one whose name no
// record holds, and they are dropped. One it asks for that the list does
// not hold after such nodes (asked for twice, or out of the walk's order)
// drops nothing and is listed as usual.
listing *read_ahead_take(const char *path, size_t length)
{
    size_t parent_length = length;
    while (parent_length > 0 && path[parent_length - 1] != '/')
        parent_length--;
    parent_length = parent_length ? parent_length - 1 : 0;
    bool end;
    node *n = taken ? further_along(taken, path, length, parent_length, &end) : 0;
    if (!taken || (!n && end)) {
        pthread_mutex_lock(&lock);
        node *listed = first ? further_along(first, path, length, parent_length, &end) : 0;
        if (listed) {
            free_taken();
            while (first != listed)
                drop_node(first);
            take_settled(listed);
            n = taken;
        }
        pthread_mutex_unlock(&lock);
    }
    if (!n)
        return 0;
    while (taken != n) {
        node *passed = taken;
        taken = passed->next;
        free_node(passed);
    }
    taken = n->next;
    listings_taken += n->result != 0;
    taken_from_workers += n->by_worker;
    listing *list = n->result;
    n->result = 0;
    free_node(n);
    return list;
}

read_ahead_figures read_ahead_figures_now(void)
{
    pthread_mutex_lock(&lock);
    read_ahead_figures now = figures;
    pthread_mutex_unlock(&lock);
    now.listings_taken = listings_taken;
    now.taken_from_workers = taken_from_workers;
    return now;
}
