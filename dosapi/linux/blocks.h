// blocks.h: the read-ahead's memory: blocks of one size kept for reuse, and small pieces cut from them, passed between threads without malloc.
#ifndef DOSAPI_LINUX_BLOCKS_H
#define DOSAPI_LINUX_BLOCKS_H

#include <stddef.h>

// A worker writes a listing and the nodes of its subdirectories; the walk's
// thread frees them. Given back to malloc, each such free is one thread
// freeing into another's arena, under that arena's lock, and now and then
// trimming it, which flushes every CPU's page tables: on a tree of many
// small directories that cost the walk's thread more than reading the
// listings did. So the read-ahead takes its memory in blocks, and a block
// freed goes to the freeing thread's own stock and, past a few, to a spare
// stock shared by all, from which the writers take again.
enum { block_bytes = 4096 };

// A thread's own blocks, used without a lock: only that thread touches it.
struct block_stock {
    void *first;  // chained through each block's first word
    int count;
};

// Any thread, on its own stock: a block, block_bytes long and aligned to
// block_bytes; 0 when no memory is left.
void *block_take(block_stock *stock);
void block_give(block_stock *stock, void *block);
// Any thread: the blocks of `stock` go to the spare stock.
void block_stock_return(block_stock *stock);
// Any thread: the spare blocks go back to malloc, as at the end of a walk.
void blocks_release_spare(void);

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
