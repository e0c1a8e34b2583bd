// read_ahead_list.h: the read-ahead's list: the directories known, in the order the walk enters them, those no thread has taken queued, held within a budget.
#ifndef DOSAPI_READ_AHEAD_READ_AHEAD_LIST_H
#define DOSAPI_READ_AHEAD_READ_AHEAD_LIST_H

#include "dosapi/read_ahead/blocks.h"
#include "dosapi/read_ahead/directory_read.h"
#include "dosapi/read_ahead/listing.h"

// A directory listed whose subdirectories are still to be opened from it:
// its descriptor, shared by their nodes, and how many of them still hold it.
struct open_parent {
    int fd;
    int users;             // atomic: each child's lister lets go of it once it has opened its own
    open_parent *closing;  // once let go of: the next descriptor to close
};

enum node_state : uint8_t { node_queued, node_working, node_done, node_declined };

// A directory the walk will enter, cut from the blocks of the thread that
// listed its parent. What the list's order and the workers' choice look at
// comes first, in one cache line: the list is walked under the lock.
struct node {
    node *previous, *next;                // in the order the walk enters them
    node *queued_previous, *queued_next;  // among those queued, in the same order
    node *past_settled;  // once settled: a later node, all those between settled too; or 0
    uint32_t result_bytes;
    node_state state;
    bool dropped;    // the walk went elsewhere while it was listed: its lister frees it
    bool by_worker;  // once taken, done: listed by a worker rather than the walk's thread
    bool for_walk;   // queued, but left for the walk to list: it asks for it next
    listing *result;      // once done
    bool mounts_below;
    open_parent *parent;  // 0 once opened, or when there is nothing to open it from
    const char *drive_root;  // the drive's directory, for the exclusions matched against whole paths
    const char *mount_points;
    drive_mount mount;
    const char *name;    // its last name, "." for the root
    // From the drive's root, "a/b"; "" for the root. In the node's piece,
    // at `path_here`, unless it is too long for a piece: then on the heap.
    char *path;
    size_t path_length;
    char path_here[];
};

// A thread's own, for listing: its read buffer, its blocks, and the block
// it cuts nodes from.
struct lister {
    entries_read read;
    block_stock stock;
    piece_cutter cutter;
};

// ---- Without the lock, on the caller's own

// The subdirectory `name` of `parent`, or the drive's root for a parent 0
// and an empty name, in no list yet; 0 when no memory is left.
node *new_node(lister *l, const node *parent, const char *name, size_t name_length);
// The subdirectories of `parent` that its listing names, as nodes chained
// by `next`; how many.
int new_children(const node *parent, listing *list, lister *l, node **children);
// Nodes chained by `next`, in no list, with their listings.
void free_nodes(node *n, block_stock *stock);
// Any thread: one user fewer of `p` (0 for none); when it was the last, it
// goes on `closing`, for close_parents.
void release_parent(open_parent *p, open_parent **closing);
// Closes what release_parent let go of, never with the lock held.
void close_parents(open_parent *closing, block_stock *stock);
// Any thread: room for one more descriptor of a parent, now taken; false
// when the read-ahead's share is spent. give_back_parent returns it.
bool reserve_parent(void);
void give_back_parent(void);

// ---- With the pool's lock held

// Once, as the first walk starts: the descriptors parents may keep.
void set_parents_most(int most);
// The first directory of the list, the one the walk enters next.
node *known_first(void);
// The root of a walk, queued, as the whole list.
void know_root(node *n);
// The first node queued but for the walk's own, taken to be listed; 0
// when there is none, or the budget is full.
node *next_to_list(void);
// A node queued taken by the walk, to be listed on its own thread.
void claim_node(node *n);
// Whether a worker could take a node now.
bool more_to_list(void);
// Puts the listing `list` of `n` into the list, with its subdirectories
// `children` after it, to be opened from `from` (0 when no descriptor was
// to be had: the search lists them). `walk_is_here`: the walk asks for the
// first of them next, and lists it itself. False when the list has no room
// for the children, which are the caller's to free.
bool settle_listed(node *n, listing *list, node *children, int count, open_parent *from, bool walk_is_here);
// Takes `n` out of the list, as the walk takes it: its listing's budget is
// free again.
void take_node(node *n);
// Takes `n` out of the list for good. One being listed is marked, and its
// lister frees it; any other goes on `freed`, chained by `next`, for the
// caller to free.
void drop_node(node *n, node **freed, open_parent **closing);
// Whether workers stopped for the budget and half of it is free again.
bool budget_freed(void);
// A thread's stock evened out with the spare one, which the walk's
// thread fills and the workers draw on: topped up from it, or its surplus
// given to it. Spare blocks past what the read-ahead keeps go to `surplus`,
// for the caller to free once it has let go of the lock.
void even_out_stock(block_stock *stock, block_stock *surplus);
// Every spare block goes to `surplus`, as a walk ends.
void release_spare(block_stock *surplus);

// Any thread: the most parents' descriptors kept at once.
int parents_kept_peak(void);

#endif
