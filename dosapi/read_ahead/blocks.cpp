// blocks.cpp: the read-ahead's recycled blocks, kept in stocks, and the pieces cut from them.
#include "dosapi/read_ahead/blocks.h"

#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>

static void *&next_of(void *block)
{
    return ((void **)block)[0];
}

static void *&next_batch_of(void *block)
{
    return ((void **)block)[1];
}

// ---- Where blocks come from
//
// Blocks are cut from slabs of a batch each, and a block let go of goes to
// the pool below rather than back to malloc: a block taken alone by
// aligned_alloc costs a page beside it for malloc's own header, twice its
// size, and the read-ahead takes and lets go of many. So a walk's blocks
// are as many as it ever held at once, kept for the next walk, and freed
// with the process.
enum { slab_bytes = batch_blocks * block_bytes };
struct slab_record {
    void *slab;
    slab_record *next;
};
static pthread_mutex_t pool_lock_of_blocks = PTHREAD_MUTEX_INITIALIZER;
static block_stock pooled;   // blocks let go of, under pool_lock_of_blocks
static slab_record *slabs;   // every slab made, so that they stay reachable

// The loose blocks of `from` go to `to`, one by one.
static void move_loose(block_stock *from, block_stock *to)
{
    while (void *block = from->loose) {
        from->loose = next_of(block);
        block_give(to, block);
    }
    from->loose_count = 0;
}

// Blocks for `stock`, which has none: a batch of the pool, or its loose
// blocks when it holds no batch, else a new slab.
static bool fill_stock(block_stock *stock)
{
    pthread_mutex_lock(&pool_lock_of_blocks);
    if (pooled.batches || pooled.loose) {
        if (!pooled.batches)
            move_loose(&pooled, stock);
        else
            batches_move(&pooled, stock, 1);
        pthread_mutex_unlock(&pool_lock_of_blocks);
        return true;
    }
    char *slab = (char *)aligned_alloc(block_bytes, slab_bytes);
    slab_record *record = slab ? (slab_record *)malloc(sizeof(slab_record)) : 0;
    if (!record) {
        free(slab);
        pthread_mutex_unlock(&pool_lock_of_blocks);
        return false;
    }
    *record = slab_record{slab, slabs};
    slabs = record;
    pthread_mutex_unlock(&pool_lock_of_blocks);
    for (int i = 0; i < batch_blocks; i++)
        block_give(stock, slab + (size_t)i * block_bytes);
    return true;
}

void *block_take(block_stock *stock)
{
    if (!stock->loose && !stock->batches && !fill_stock(stock))
        return 0;
    if (!stock->loose) {
        stock->loose = stock->batches;
        stock->loose_count = batch_blocks;
        stock->batches = next_batch_of(stock->batches);
        stock->batch_count--;
    }
    void *block = stock->loose;
    stock->loose = next_of(block);
    stock->loose_count--;
    return block;
}

void block_give(block_stock *stock, void *block)
{
    next_of(block) = stock->loose;
    stock->loose = block;
    if (++stock->loose_count < batch_blocks)
        return;
    next_batch_of(block) = stock->batches;
    stock->batches = block;
    stock->batch_count++;
    stock->loose = 0;
    stock->loose_count = 0;
}

void batches_move(block_stock *from, block_stock *to, int count)
{
    for (int moved = 0; moved < count && from->batches; moved++) {
        void *batch = from->batches;
        from->batches = next_batch_of(batch);
        from->batch_count--;
        next_batch_of(batch) = to->batches;
        to->batches = batch;
        to->batch_count++;
    }
}


void blocks_free(block_stock *stock)
{
    pthread_mutex_lock(&pool_lock_of_blocks);
    move_loose(stock, &pooled);
    batches_move(stock, &pooled, stock->batch_count);
    pthread_mutex_unlock(&pool_lock_of_blocks);
    *stock = block_stock{0, 0, 0, 0};
}

size_t pooled_block_bytes(void)
{
    pthread_mutex_lock(&pool_lock_of_blocks);
    size_t count = (size_t)pooled.loose_count + (size_t)pooled.batch_count * batch_blocks;
    pthread_mutex_unlock(&pool_lock_of_blocks);
    return count * block_bytes;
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
