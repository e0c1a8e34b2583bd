// memory.cpp: the heap between the program's data and its stack, in the walk's nested order.
#include "backend.h"

// Blocks lie one on top of the other, each after a header naming the block
// below it. A block given back is marked free, and the top comes down over
// every free block at the top: a walk gives back each level's blocks before
// the level below it ends, so the top always comes back down in full, and
// blocks given back out of order wait only for those above them.
struct block_header {
    uint16_t below;  // offset of the header below, 0 for the first block
    uint16_t in_use;
};

static uint16_t top;   // first free byte, 0 before the first take
static uint16_t last;  // header of the highest block, 0 when none

void *take_memory(size_t bytes)
{
    if (!top)
        top = near_offset(__heap_start);
    uint32_t needed = sizeof(block_header) + (((uint32_t)bytes + 1) & ~1u);
    if ((uint32_t)top + needed > dos_heap_end)
        return 0;
    block_header *header = (block_header *)(uintptr_t)top;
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
    while (last && !((block_header *)(uintptr_t)last)->in_use) {
        top = last;
        last = ((block_header *)(uintptr_t)last)->below;
    }
}
