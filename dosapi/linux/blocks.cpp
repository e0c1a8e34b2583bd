// blocks.cpp: the read-ahead's recycled blocks, kept in stocks, and the pieces cut from them.
#include "dosapi/linux/blocks.h"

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

void *block_take(block_stock *stock)
{
    if (!stock->loose && stock->batches) {
        stock->loose = stock->batches;
        stock->loose_count = batch_blocks;
        stock->batches = next_batch_of(stock->batches);
        stock->batch_count--;
    }
    void *block = stock->loose;
    if (!block)
        return aligned_alloc(block_bytes, block_bytes);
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

static void free_chain(void *block)
{
    while (block) {
        void *next = next_of(block);
        free(block);
        block = next;
    }
}

void blocks_free(block_stock *stock)
{
    free_chain(stock->loose);
    while (void *batch = stock->batches) {
        stock->batches = next_batch_of(batch);
        free_chain(batch);
    }
    *stock = block_stock{0, 0, 0, 0};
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
