// blocks.cpp: the read-ahead's recycled blocks, a stock of its own for each thread and a spare stock for all, and the pieces cut from them.
#include "dosapi/linux/blocks.h"

#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>

// A thread keeps up to stock_most blocks of its own; past that, a batch
// goes to the spare stock, and a thread with none takes a batch from it:
// one lock for every batch_blocks blocks, and few blocks idle in a stock.
enum { batch_blocks = 8, stock_most = 2 * batch_blocks };

// The spare stock: guarded by spare_lock, which is taken for nothing else
// and never with another lock held inside it.
static pthread_mutex_t spare_lock = PTHREAD_MUTEX_INITIALIZER;
static void *spare_first;

static void *&next_of(void *block)
{
    return *(void **)block;
}

// Moves up to `count` blocks from `*from` to `*to`; how many moved.
static int move_blocks(void **from, void **to, int count)
{
    int moved = 0;
    while (moved < count && *from) {
        void *block = *from;
        *from = next_of(block);
        next_of(block) = *to;
        *to = block;
        moved++;
    }
    return moved;
}

void *block_take(block_stock *stock)
{
    if (!stock->first) {
        pthread_mutex_lock(&spare_lock);
        stock->count += move_blocks(&spare_first, &stock->first, batch_blocks);
        pthread_mutex_unlock(&spare_lock);
    }
    void *block = stock->first;
    if (!block)
        return aligned_alloc(block_bytes, block_bytes);
    stock->first = next_of(block);
    stock->count--;
    return block;
}

void block_give(block_stock *stock, void *block)
{
    next_of(block) = stock->first;
    stock->first = block;
    if (++stock->count <= stock_most)
        return;
    void *batch = 0;
    stock->count -= move_blocks(&stock->first, &batch, batch_blocks);
    pthread_mutex_lock(&spare_lock);
    move_blocks(&batch, &spare_first, batch_blocks);
    pthread_mutex_unlock(&spare_lock);
}

void block_stock_return(block_stock *stock)
{
    pthread_mutex_lock(&spare_lock);
    move_blocks(&stock->first, &spare_first, stock->count);
    pthread_mutex_unlock(&spare_lock);
    stock->count = 0;
}

void blocks_release_spare(void)
{
    pthread_mutex_lock(&spare_lock);
    void *spare = spare_first;
    spare_first = 0;
    pthread_mutex_unlock(&spare_lock);
    while (void *block = spare) {
        spare = next_of(block);
        free(block);
    }
}

// ---- Pieces
//
// A block pieces are cut from starts with this; a piece's block is found
// from the piece's address, since blocks are aligned to their size. The
// cutter holds one count of its block while it cuts from it, so that the
// block is not given back while more pieces may still be cut from it.
struct cut_block {
    int pieces;  // the pieces not yet freed, and the cutter's hold; atomic
};
static const size_t cut_start = (sizeof(cut_block) + 7) & ~(size_t)7;

static cut_block *block_of(void *piece)
{
    return (cut_block *)((uintptr_t)piece & ~(uintptr_t)(block_bytes - 1));
}

static void let_go(cut_block *block, block_stock *stock)
{
    if (__atomic_sub_fetch(&block->pieces, 1, __ATOMIC_ACQ_REL) == 0)
        block_give(stock, block);
}

void *piece_cut(piece_cutter *cutter, block_stock *stock, size_t bytes)
{
    bytes = (bytes + 7) & ~(size_t)7;
    if (bytes > piece_most)
        return 0;
    if (!cutter->block || cutter->used + bytes > block_bytes) {
        piece_cutter_end(cutter, stock);
        cut_block *block = (cut_block *)block_take(stock);
        if (!block)
            return 0;
        *block = cut_block{1};
        cutter->block = (char *)block;
        cutter->used = cut_start;
    }
    __atomic_add_fetch(&((cut_block *)cutter->block)->pieces, 1, __ATOMIC_RELAXED);
    void *piece = cutter->block + cutter->used;
    cutter->used += bytes;
    return piece;
}

void piece_free(void *piece, block_stock *stock)
{
    if (piece)
        let_go(block_of(piece), stock);
}

void piece_cutter_end(piece_cutter *cutter, block_stock *stock)
{
    if (cutter->block)
        let_go((cut_block *)cutter->block, stock);
    cutter->block = 0;
}
