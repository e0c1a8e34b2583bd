// memory.cpp: the heap between the program's data and its stack, in the walk's nested order.
#include "dosapi/dos/backend.h"

// Blocks lie one on top of the other, each after a header naming the block
// below it. A block given back is marked free, and the top comes down over
// every free block at the top: a walk gives back each level's blocks before
// the level below it ends, so the top always comes back down in full, and
// blocks given back out of order wait only for those above them. Headers
// hold offsets from the heap's start, 16 bits as the heap is within one
// segment, so that each takes 4 bytes.
struct block_header {
    uint16_t below;  // offset of the header below; the first block's is never read
    uint16_t in_use;
};

static uint16_t top;   // bytes in use from the heap's start
static uint16_t last;  // offset of the highest block's header, while top is not 0

static block_header *header_at(uint16_t offset)
{
    return (block_header *)(__heap_start + offset);
}

void *take_memory(size_t bytes)
{
    if (bytes > dos_heap_bytes)
        return 0;
    uint32_t needed = sizeof(block_header) + (((uint32_t)bytes + 1) & ~1u);
    if (top + needed > dos_heap_bytes)
        return 0;
    block_header *header = header_at(top);
    header->below = last;
    header->in_use = 1;
    last = top;
    top = (uint16_t)(top + needed);
    return header + 1;
}

void give_back_memory(void *block)
{
    if (!block)
        return;
    ((block_header *)block - 1)->in_use = 0;
    while (top && !header_at(last)->in_use) {
        top = last;
        last = header_at(last)->below;
    }
}
