// read_ahead_list.cpp: the list of directories known in the walk's order, the queue of those to list, the budget, and the nodes' memory and descriptors.
#include "dosapi/read_ahead/read_ahead_list.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// What is held at once: listings done and not yet taken, and the
// directories known.
enum { held_bytes_max = 4 << 20, held_listings_max = 512, nodes_max = 1 << 14 };

// A thread's stock is topped up with a batch when it has less than half of
// one, and keeps one batch of its own once it holds more than two; the
// spare stock holds spare_most batches at most, the rest going to the
// process's pool.
enum { spare_most = 16 };

// Guarded by the pool's lock:
static block_stock spare;
static node *first, *last;                // the directories known, in the walk's order
static node *first_queued, *last_queued;  // of those, the ones no thread has taken to list
static size_t held_bytes;
static int held_listings, nodes_known;
static bool stopped_for_budget;  // a worker found work but the budget full

// Atomic, for any thread without the lock: the parents' descriptors kept
// open, the most there may be (set as the first walk starts), and the
// most there were at once.
static int parents_open, parents_most, parents_peak;

// ---- Memory and descriptors

// Nodes are cut to whole cache lines, so that the list's fields of one
// share a line with no other's.
node *new_node(lister *l, const node *parent, const char *name, size_t name_length)
{
    size_t at = parent && parent->path_length ? parent->path_length + 1 : 0, length = at + name_length;
    size_t here = (offsetof(node, path_here) + length + 1 + 63) & ~(size_t)63;
    bool apart = here > piece_most;
    node *n = (node *)piece_cut(&l->cutter, &l->stock, apart ? offsetof(node, path_here) : here);
    char *text = !n ? 0 : apart ? (char *)malloc(length + 1) : n->path_here;
    if (!text) {
        piece_free(n, &l->stock);
        return 0;
    }
    memset(n, 0, offsetof(node, path_here));
    if (at) {
        memcpy(text, parent->path, at - 1);
        text[at - 1] = '/';
    }
    memcpy(text + at, name, name_length);
    text[length] = '\0';
    n->path = text;
    n->path_length = length;
    n->name = length ? n->path + at : ".";
    n->state = node_declined;
    if (parent) {
        n->drive_root = parent->drive_root;
        n->mount_points = parent->mount_points;
        n->mount = parent->mount;
        n->mounts_below = mount_points_below(n->mount_points, n->path, n->path_length);
    }
    return n;
}

// One whose name no record holds the walk never enters.
int new_children(const node *parent, listing *list, lister *l, node **children)
{
    int count = 0;
    node **tail = children;
    shown_entry shown;
    const char *name;
    while (listing_next(list, &shown, &name)) {
        if (shown.kind != entry_directory || shown.name_length >= dos_name_max)
            continue;
        node *child = new_node(l, parent, name, shown.name_length);
        if (!child)
            break;
        *tail = child;
        tail = &child->next;
        count++;
    }
    *tail = 0;
    listing_rewind(list);
    return count;
}

void free_nodes(node *n, block_stock *stock)
{
    for (node *next; n; n = next) {
        next = n->next;
        listing_free(n->result, stock);
        if (n->path != n->path_here)
            free(n->path);
        piece_free(n, stock);
    }
}

void release_parent(open_parent *p, open_parent **closing)
{
    if (!p || __atomic_sub_fetch(&p->users, 1, __ATOMIC_ACQ_REL) > 0)
        return;
    give_back_parent();
    p->closing = *closing;
    *closing = p;
}

void close_parents(open_parent *closing, block_stock *stock)
{
    while (open_parent *p = closing) {
        closing = p->closing;
        close(p->fd);
        piece_free(p, stock);
    }
}

bool reserve_parent(void)
{
    int open = __atomic_add_fetch(&parents_open, 1, __ATOMIC_RELAXED);
    if (open > __atomic_load_n(&parents_most, __ATOMIC_RELAXED)) {
        give_back_parent();
        return false;
    }
    int peak = __atomic_load_n(&parents_peak, __ATOMIC_RELAXED);
    while (open > peak && !__atomic_compare_exchange_n(&parents_peak, &peak, open, true, __ATOMIC_RELAXED,
                                                       __ATOMIC_RELAXED))
        ;
    return true;
}

void give_back_parent(void)
{
    __atomic_sub_fetch(&parents_open, 1, __ATOMIC_RELAXED);
}

int parents_kept_peak(void)
{
    return __atomic_load_n(&parents_peak, __ATOMIC_RELAXED);
}

// ---- The list and the queue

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

void set_parents_most(int most)
{
    __atomic_store_n(&parents_most, most, __ATOMIC_RELAXED);
}

node *known_first(void)
{
    return first;
}

void know_root(node *n)
{
    insert_after(0, n);
    queue_before(0, n);
    nodes_known++;
}

node *next_to_list(void)
{
    node *n = first_queued && first_queued->for_walk ? first_queued->queued_next : first_queued;
    if (!n)
        return 0;
    if (held_bytes >= held_bytes_max || held_listings >= held_listings_max) {
        stopped_for_budget = true;
        return 0;
    }
    claim_node(n);
    return n;
}

void claim_node(node *n)
{
    unqueue(n);
    n->state = node_working;
}

bool more_to_list(void)
{
    return first_queued && !stopped_for_budget;
}

// Among the queued, the children of a node just listed come right before
// the first one after them in the walk's order. The nodes between were
// taken after this one, by other workers: a few still being listed, and
// the rest settled (done or declined), each a cache line another CPU
// wrote, read under the lock. A settled node stays settled, and nothing is
// ever put right after it (only after the node whose listing is just
// done), so the nodes settled after one are passed over once: each
// remembers where they end. And as nodes leave the list only from its
// front, the node remembered outlives the one that remembers it.
static bool settled(const node *n)
{
    return n->state == node_done || n->state == node_declined;
}

// The first node from `n` on that is not settled, or 0.
static node *past_settled(node *n)
{
    node *end = n;
    while (end && settled(end))
        end = end->past_settled ? end->past_settled : end->next;
    for (node *at = n, *next; at != end; at = next) {
        next = at->past_settled ? at->past_settled : at->next;
        at->past_settled = end;
    }
    return end;
}

static node *queued_after(node *n)
{
    node *at = past_settled(n->next);
    while (at && at->state != node_queued)
        at = past_settled(at->next);
    return at;
}

// When the walk is at the node (it listed it, or waits for it), the first
// of its children is the directory it asks for next, and it may list that
// one itself rather than wait for a worker: down a chain of single
// directories the walk's thread then lists every level, with no worker
// woken and none waited for, as fast as with no threads.
bool settle_listed(node *n, listing *list, node *children, int count, open_parent *from, bool walk_is_here)
{
    n->result = list;
    n->result_bytes = (uint32_t)listing_size(list);
    n->state = node_done;
    held_bytes += n->result_bytes;
    held_listings++;
    if (nodes_known + count > nodes_max)
        return false;
    node *after = from && children ? queued_after(n) : 0;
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
    nodes_known += count;
    return true;
}

void take_node(node *n)
{
    unlink_node(n);
    nodes_known--;
    if (n->state == node_done) {
        held_bytes -= n->result_bytes;
        held_listings--;
    }
}

void drop_node(node *n, node **freed, open_parent **closing)
{
    if (n->state == node_queued)
        unqueue(n);
    take_node(n);
    if (n->state == node_working) {
        n->dropped = true;
        return;
    }
    release_parent(n->parent, closing);
    n->parent = 0;
    n->next = *freed;
    *freed = n;
}

// All at once rather than one wake-up per directory.
bool budget_freed(void)
{
    if (!stopped_for_budget || held_listings >= held_listings_max / 2 || held_bytes >= held_bytes_max / 2)
        return false;
    stopped_for_budget = false;
    return true;
}

void even_out_stock(block_stock *stock, block_stock *surplus)
{
    if (!stock->batches && stock->loose_count < batch_blocks / 2)
        batches_move(&spare, stock, 1);
    else if (stock->batch_count > 2)
        batches_move(stock, &spare, stock->batch_count - 1);
    if (spare.batch_count > spare_most)
        batches_move(&spare, surplus, spare.batch_count - spare_most);
}

void release_spare(block_stock *surplus)
{
    batches_move(&spare, surplus, spare.batch_count);
}
