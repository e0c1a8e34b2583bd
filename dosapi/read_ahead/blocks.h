// blocks.h: the read-ahead's memory: blocks of one size kept for reuse, and small pieces cut from them, passed between threads without malloc.
#ifndef DOSAPI_READ_AHEAD_BLOCKS_H
#define DOSAPI_READ_AHEAD_BLOCKS_H

#include <stddef.h>

// A worker writes a listing and the nodes of its subdirectories; the walk's
// thread frees them. Given back to malloc, each such free is one thread
// freeing into another's arena, under that arena's lock, and now and then
// trimming it, which flushes every CPU's page tables: on a tree of many
// small directories that cost the walk's thread more than reading the
// listings did. So the read-ahead takes its memory in blocks, and a block
// freed goes to the freeing thread's own stock, from which the read-ahead
// moves blocks between threads, in holds of its lock it takes anyway.
enum { block_bytes = 4096 };

// Blocks kept for reuse: a thread's own, or one the caller guards. They
// are kept in batches, so that a batch goes from one stock to another in
// one step, touching no block but its first: those moves are made with a
// lock held, and each block touched would be a cache line to wait for.
enum { batch_blocks = 16 };
struct block_stock {
    void *loose;  // fewer than batch_blocks, chained through each block's first word
    int loose_count;
    void *batches;  // full batches, each chained as `loose` is, chained through their first block's second word
    int batch_count;
};

// A block, block_bytes long and aligned to block_bytes, from `stock`, or
// new when it has none; 0 when no memory is left.
void *block_take(block_stock *stock);
void block_give(block_stock *stock, void *block);
// Up to `count` batches of `from` go to `to`.
void batches_move(block_stock *from, block_stock *to, int count);
// The blocks of `stock` go back to the process's pool, for any stock to take
// again: the blocks made stay until the process ends.
void blocks_free(block_stock *stock);
// Any thread, for the tests: the bytes of the blocks in the pool, made
// and now held by no stock.
size_t pooled_block_bytes(void);

// Pieces cut from blocks one after another by one thread, and freed by
// any: a block goes back to the stock of the thread that frees its last
// piece, once the cutter has moved on from it.
enum { piece_most = 1024 };
struct piece_cutter {
    char *block;  // the block pieces are cut from now, or 0
    size_t used;
};
// The cutter's thread: a piece of `bytes`, at most piece_most, aligned to
// 8; 0 when no memory is left.
void *piece_cut(piece_cutter *cutter, block_stock *stock, size_t bytes);
// Any thread: frees a piece into the caller's own stock.
void piece_free(void *piece, block_stock *stock);
// The cutter's thread: lets go of the block it cuts from.
void piece_cutter_end(piece_cutter *cutter, block_stock *stock);

#endif
