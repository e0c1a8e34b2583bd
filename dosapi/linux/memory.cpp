// memory.cpp: blocks for the walk's directory levels, from the C heap.
#include "../dosapi.h"

#include <stdlib.h>

void *take_memory(size_t bytes)
{
    return malloc(bytes);
}

void give_back_memory(void *block)
{
    free(block);
}
