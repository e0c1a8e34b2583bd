// memory.cpp: blocks for the walk's directory levels, from the C heap.
#include "../dosapi.h"

#include <stdlib.h>

// OSTREL_MEMORY_BLOCKS=N, a test hook, makes memory run out after N blocks,
// so that tests can see what the real program does then.
static long blocks_left = -2;

void *take_memory(size_t bytes)
{
    if (blocks_left == -2) {
        const char *limit = getenv("OSTREL_MEMORY_BLOCKS");
        char *end;
        blocks_left = limit && *limit ? strtol(limit, &end, 10) : -1;
        if (!limit || !*limit || *end || blocks_left < 0)
            blocks_left = -1;
    }
    if (blocks_left == 0)
        return 0;
    if (blocks_left > 0)
        blocks_left--;
    return malloc(bytes);
}

void give_back_memory(void *block)
{
    free(block);
}
