// rotation_block.h: the one block of ORVK.TDX that Wendok reads, and its four fields.
#ifndef ROTATION_ROTATION_BLOCK_H
#define ROTATION_ROTATION_BLOCK_H

#include <stdint.h>

enum { set_base_name_max = 50 };

struct rotation_block {
    // The base name as text: the field's bytes up to its first NUL, all 50 when
    // it has none, so one more byte holds the terminator.
    char set_base_name[set_base_name_max + 1];
    int16_t set_count;
    int16_t first_set_letter;
    uint16_t rotation_counter;
};

// The database's name, as DOS programs open it.
extern const char rotation_database[];

// Reads the block of the database open as `handle` (-1 when it could not be
// opened). Returns 0 with `block` filled, or the failure's message, such as
// "Error reading the ORVK.TDX file!", written nowhere.
const char *rotation_block_failure(int16_t handle, rotation_block *block);

// The same, the message written as the report writes one; true when the
// block was read.
bool read_rotation_block(int16_t handle, rotation_block *block);

// A failure's message as the report writes it: two newlines before, one after.
void write_failure(const char *message);

#endif
