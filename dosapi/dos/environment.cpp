// environment.cpp: settings from the program's DOS environment block, in the segment its PSP names.
#include "dosapi/dos/backend.h"

// The PSP holds the environment's segment at offset 2Ch; the block is
// NAME=value strings, each ending in a NUL, and an empty one after the last.
static uint16_t environment_segment(void)
{
    uint16_t segment;
    asm("movw 0x2c, %0" : "=r"(segment));
    return segment;
}

char far_byte(uint16_t segment, uint16_t offset)
{
    char value;
    asm volatile("movw %1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(value) : "r"(segment), "b"(offset));
    return value;
}

bool environment_value(const char *name, char *value, uint16_t size)
{
    uint16_t segment = environment_segment();
    if (!segment)
        return false;
    // The block is at most 32 KB; a damaged one ends the search there.
    for (uint16_t at = 0; at < 0x8000 && far_byte(segment, at);) {
        uint16_t i = 0;
        while (name[i] && far_byte(segment, (uint16_t)(at + i)) == name[i])
            i++;
        bool match = !name[i] && far_byte(segment, (uint16_t)(at + i)) == '=';
        at = (uint16_t)(at + i);
        if (match) {
            at++;
            uint16_t length = 0;
            for (char c; (c = far_byte(segment, at)) && length + 1 < size; at++)
                value[length++] = c;
            value[length] = '\0';
            return true;
        }
        while (at < 0x8000 && far_byte(segment, at))
            at++;
        at++;
    }
    return false;
}
