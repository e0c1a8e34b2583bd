// read_ahead.cpp: the directories the walk enters next, listed by the workers or the walk's own thread and handed over to the walk in its order.
#include "dosapi/read_ahead/read_ahead.h"

#include "dosapi/read_ahead/read_ahead_list.h"
#include "dosapi/read_ahead/worker_pool.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// Once a directory is listed, the directories the walk enters next are
// known, and in which order: its subdirectories come right after it. The
// directories known and not yet entered form one list in that order
// (read_ahead_list.h); the workers take the first one not yet taken, open
// it below its parent's descriptor, list it, and put its subdirectories
// after it. The walk takes the first directory of the list when it is the
// one it asks for; when it asks for one further along, it passed by those
// before it (and all they hold), which are dropped.

// The most nodes the walk takes from the list in one hold of the lock.
enum { taken_max = 64 };

static pthread_cond_t listed = PTHREAD_COND_INITIALIZER;  // the walk waits on it for walk_waits_for

// Guarded by the pool's lock:
static node *walk_waits_for;  // the node the walk waits for a worker to list
static uint64_t listings_made;

// The walk's thread alone:
static int pool_descriptors;  // 0 before the pool is started, -1 when it is off
static node *taken;  // taken from the list in one go, so that most directories cost no lock
static lister walk_lister;
static uint64_t listings_taken, taken_from_workers;

// ---- Listing a node

// Reads the open directory `fd` whole into `list`, each entry as the search
// would list it: false when it would not fit or no memory is left.
static bool read_whole(int fd, const node *n, listing *list, lister *l)
{
    start_reading(&l->read);
    l->read.directory_path = n->path;
    l->read.directory_length = n->path_length;
    l->read.drive_root = n->drive_root;
    int16_t failure = 0;
    int error = 0;
    for (;;) {
        long got = read_and_look(fd, &l->read, n->mounts_below, n->mount);
        if (got <= 0) {
            if (got < 0 && !failure) {
                error = errno;
                failure = dos_error(error);
            }
            break;
        }
        for (size_t i = 0; i < l->read.count; i++) {
            const looked_entry &entry = l->read.entries[i];
            if (entry.looked > 0 && failure_outweighs(entry.looked, failure)) {
                failure = entry.looked;
                error = entry.error;
            }
            if (entry.looked == 0 && !listing_add(list, entry.shown, entry.name, &l->stock))
                return false;
        }
    }
    listing_close(list, failure, error);
    return true;
}

// Whether the walk's thread is to open a directory a worker could not
// open for `error`: for want of a descriptor, which the walk's open path
// makes room for by closing a level of its own, where the serial walk
// would have opened it; the worker has none to close, the read-ahead's
// share being what holds them. Any other failure is the directory's, and
// its listing says so, as the serial walk's one open would.
static bool walk_opens_again(int error)
{
    return error == EMFILE || error == ENFILE;
}

// The listing of `n`, 0 when it cannot be had whole (one that could not
// be opened holds nothing and ends with the reason), with its
// subdirectories, and a descriptor of it to open them from, when the
// budget has room for one; else its descriptor is closed.
static listing *list_directory(node *n, lister *l, node **children, int *count, open_parent **from)
{
    open_parent *closing = 0;
    int fd = open_below(n->parent->fd, n->name, n->mount), error = errno;
    release_parent(n->parent, &closing);
    n->parent = 0;
    close_parents(closing, &l->stock);
    listing *list = fd < 0 && walk_opens_again(error) ? 0 : listing_new(&l->stock);
    if (list && fd < 0)
        listing_close(list, dos_error(error), error);
    else if (list && !read_whole(fd, n, list, l)) {
        listing_free(list, &l->stock);
        list = 0;
    }
    *count = list ? new_children(n, list, l, children) : 0;
    *from = 0;
    if (*count && reserve_parent()) {
        *from = (open_parent *)piece_cut(&l->cutter, &l->stock, sizeof(open_parent));
        if (*from) {
            **from = open_parent{fd, *count, 0};
            fd = -1;
        } else {
            give_back_parent();
        }
    }
    if (fd >= 0)
        close(fd);
    return list;
}

// Lists a node that the caller has marked node_working, without the lock,
// and hands it over to the walk's list. Returns with the lock held, so that
// a worker looks for its next work in the same hold. `by_walk`: the walk's
// thread listed it, else a worker, who takes the next work itself.
static void list_node(node *n, lister *l, bool by_walk)
{
    node *children = 0;
    int count;
    open_parent *from;
    listing *list = list_directory(n, l, &children, &count, &from);
    block_stock surplus = {0, 0, 0, 0};
    pool_lock();
    even_out_stock(&l->stock, &surplus);
    bool dropped = n->dropped;
    if (!list || dropped) {
        // Too big to hold, out of memory or of descriptors: listed the
        // usual way.
        n->state = node_declined;
    } else {
        // A directory of one subdirectory, which the walk is at: a link of
        // a chain, whose next link the walk lists itself. Of more, a worker
        // lists each while the walk reads this one.
        bool walk_is_here = count == 1 && (by_walk || walk_waits_for == n);
        bool room = settle_listed(n, list, children, count, from, walk_is_here);
        list = 0;
        if (room) {
            // Those the walk is to list itself, and the one a worker lister
            // takes next, need nobody woken.
            if (from)
                pool_wake(count - walk_is_here - !by_walk);
            children = 0;
            from = 0;
        }
    }
    if (walk_waits_for == n)
        pthread_cond_signal(&listed);
    if (list || children || from || dropped || surplus.batches) {
        // What the list did not keep: past the nodes it keeps at once, the
        // children are freed, and the search lists them.
        pool_unlock();
        blocks_free(&surplus);
        listing_free(list, &l->stock);
        free_nodes(children, &l->stock);
        if (from) {
            close(from->fd);
            give_back_parent();
            piece_free(from, &l->stock);
        }
        if (dropped) {
            n->next = 0;
            free_nodes(n, &l->stock);
        }
        // A listing too big to hold leaves its blocks in the lister's stock:
        // past what a stock keeps, they go back where any thread can take them.
        surplus = block_stock{0, 0, 0, 0};
        pool_lock();
        even_out_stock(&l->stock, &surplus);
        if (surplus.batches) {
            pool_unlock();
            blocks_free(&surplus);
            pool_lock();
        }
    }
    // Counted once its lister has let go of what the list did not keep:
    // a listing made holds no memory but where it stays.
    listings_made++;
}

// ---- What the workers do

// A worker's own; its read buffer is written only as far as a read goes,
// so that memory is taken only for what a directory needs.
static void *new_lister(void)
{
    lister *l = (lister *)malloc(sizeof(lister));
    if (l) {
        l->stock = block_stock{0, 0, 0, 0};
        l->cutter = piece_cutter{0, 0};
    }
    return l;
}

static void *next_work(void)
{
    return next_to_list();
}

static void list_for_walk(void *work, void *own)
{
    list_node((node *)work, (lister *)own, false);
}

static bool work_waiting(void)
{
    return more_to_list();
}

static const pool_client read_ahead_client = {new_lister, next_work, list_for_walk, work_waiting};

// ---- What the walk does

static void free_taken(void)
{
    free_nodes(taken, &walk_lister.stock);
    taken = 0;
}

// With the lock held, `n`, the first of the list, once settled, that is done
// or declined (listed here first when no worker has started it): it and
// the ones settled right after it go to `taken`.
static void take_settled(node *n)
{
    node *listed_here = 0;
    // The walk sleeps rather than spins for a listing: where the workers
    // fill every CPU, as on two, a walk that spins takes the CPU the
    // listing it waits for needs.
    while (n->state == node_working) {
        walk_waits_for = n;
        pool_wait(&listed);
    }
    walk_waits_for = 0;
    if (n->state == node_queued) {
        claim_node(n);
        pool_unlock();
        list_node(n, &walk_lister, true);
        listed_here = n;
    }
    node **tail = &taken;
    for (int count = 0; n && count < taken_max; count++, n = known_first()) {
        if (n->state == node_done)
            n->by_worker = n != listed_here;
        else if (n->state != node_declined)
            break;
        take_node(n);
        *tail = n;
        tail = &n->next;
    }
    *tail = 0;
    // Workers that stopped for the budget go on once half of it is free.
    if (budget_freed())
        pool_wake(-1);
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
// with the lock held, of the list; *`end` is set when the nodes ran out first.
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

// From the list: the node of `path` and those settled after it, when only
// nodes it passed by come before it, which are dropped; 0 when the list
// holds no such node.
static node *take_from_list(const char *path, size_t length, size_t parent_length)
{
    node *freed = 0, *passed = 0;
    open_parent *closing = 0;
    block_stock surplus = {0, 0, 0, 0};
    bool end;
    pool_lock();
    even_out_stock(&walk_lister.stock, &surplus);
    node *found = known_first() ? further_along(known_first(), path, length, parent_length, &end) : 0;
    if (found) {
        passed = taken;  // all of them lie beside it
        taken = 0;
        while (known_first() != found)
            drop_node(known_first(), &freed, &closing);
        take_settled(found);
    }
    pool_unlock();
    blocks_free(&surplus);
    close_parents(closing, &walk_lister.stock);
    free_nodes(freed, &walk_lister.stock);
    free_nodes(passed, &walk_lister.stock);
    return found ? taken : 0;
}

// The walk enters a directory's subdirectories one after the other, each
// with all it holds, in the order of the list; so when it asks for one that
// lies further along, the ones before it that lie beside it (and within
// those) are the ones the walk passed by, and they are dropped.
listing *read_ahead_take(const char *path, size_t length)
{
    size_t parent_length = length;
    while (parent_length > 0 && path[parent_length - 1] != '/')
        parent_length--;
    parent_length = parent_length ? parent_length - 1 : 0;
    bool end;
    node *n = taken ? further_along(taken, path, length, parent_length, &end) : 0;
    if (!taken || (!n && end))
        n = take_from_list(path, length, parent_length);
    if (!n)
        return 0;
    while (taken != n) {
        node *passed = taken;
        taken = passed->next;
        passed->next = 0;
        free_nodes(passed, &walk_lister.stock);
    }
    taken = n->next;
    n->next = 0;
    // The walk asks for the next one once it has read this listing: another
    // CPU wrote both, and asked for now they are at hand by then.
    if (taken) {
        __builtin_prefetch(taken->path);
        if (taken->result)
            listing_prefetch(taken->result);
    }
    listings_taken += n->result != 0;
    taken_from_workers += n->result && n->by_worker;
    listing *list = n->result;
    n->result = 0;
    free_nodes(n, &walk_lister.stock);
    return list;
}

void read_ahead_done(listing *list)
{
    listing_free(list, &walk_lister.stock);
}

// With the lock held: every node dropped, onto `freed` and `closing`.
static void drop_all(node **freed, open_parent **closing)
{
    while (known_first())
        drop_node(known_first(), freed, closing);
}

// The root, listed from "." below a descriptor of its own; 0 when it cannot be had.
static node *new_root(int root, const char *drive_root, const char *mount_points, const drive_mount &mount)
{
    node *n = new_node(&walk_lister, 0, "", 0);
    open_parent *from = 0;
    if (n && reserve_parent()) {
        from = (open_parent *)piece_cut(&walk_lister.cutter, &walk_lister.stock, sizeof *from);
        int fd = from ? dup(root) : -1;
        if (fd >= 0) {
            *from = open_parent{fd, 1, 0};
        } else {
            give_back_parent();
            piece_free(from, &walk_lister.stock);
            from = 0;
        }
    }
    if (!from) {
        piece_free(n, &walk_lister.stock);
        return 0;
    }
    n->parent = from;
    n->drive_root = drive_root;
    n->mount_points = mount_points;
    n->mount = mount;
    n->mounts_below = mount_points_below(mount_points, "", 0);
    n->state = node_queued;
    return n;
}

bool read_ahead_start(int root, const char *drive_root, const char *mount_points, const drive_mount &mount)
{
    free_taken();
    if (!pool_descriptors) {
        pool_descriptors = pool_start(read_ahead_client);
        set_parents_most(pool_descriptors);
    }
    if (pool_descriptors < 0)
        return false;
    node *n = new_root(root, drive_root, mount_points, mount), *freed = 0;
    open_parent *closing = 0;
    pool_lock();
    drop_all(&freed, &closing);
    if (n) {
        know_root(n);
        pool_wake(1);
    }
    pool_unlock();
    close_parents(closing, &walk_lister.stock);
    free_nodes(freed, &walk_lister.stock);
    return n != 0;
}

void read_ahead_stop(void)
{
    free_taken();
    if (pool_descriptors <= 0)
        return;
    node *freed = 0;
    open_parent *closing = 0;
    block_stock spare = {0, 0, 0, 0};
    pool_lock();
    drop_all(&freed, &closing);
    release_spare(&spare);
    pool_unlock();
    close_parents(closing, &walk_lister.stock);
    free_nodes(freed, &walk_lister.stock);
    blocks_free(&walk_lister.stock);
    blocks_free(&spare);
}

read_ahead_figures read_ahead_figures_now(void)
{
    read_ahead_figures now = {listings_taken, taken_from_workers, 0, parents_kept_peak(), 0, 0};
    unsigned long long helped;
    pool_figures(&helped, &now.workers_peak);
    now.parts_helped = helped;
    pool_lock();
    now.listings_made = listings_made;
    pool_unlock();
    return now;
}
