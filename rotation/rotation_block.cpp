// rotation_block.cpp: reading the rotation block of ORVK.TDX and decoding the fields.
#include "rotation/rotation_block.h"

#include "dosapi/dosapi.h"

enum {
    block_offset = 518,
    block_size = 272,
    set_count_at = 144,
    first_set_letter_at = 146,
    rotation_counter_at = 158,
    set_base_name_at = 222
};

// Little-endian from the bytes themselves, so the host's byte order and
// alignment never matter.
static uint16_t field_at(const uint8_t *block, size_t offset)
{
    return (uint16_t)(block[offset] | (block[offset + 1] << 8));
}

const char rotation_database[] = "ORVK.TDX";

void write_failure(const char *message)
{
    write_text("\n\n%s\n", message);
}

bool read_rotation_block(int16_t handle, rotation_block *result)
{
    const char *failure = rotation_block_failure(handle, result);
    if (failure)
        write_failure(failure);
    return !failure;
}

const char *rotation_block_failure(int16_t handle, rotation_block *result)
{
    if (handle == -1)
        return "Unable to open ORVK.TDX in the current directory!";
    if (seek_file(handle, block_offset) == -1)
        return "Error seeking into the ORVK.TDX file!";
    uint8_t block[block_size];
    if (read_file(handle, block, block_size) != block_size)
        return "Error reading the ORVK.TDX file!";
    // The file stays open: it is closed when the program ends.
    result->set_count = (int16_t)field_at(block, set_count_at);
    result->first_set_letter = (int16_t)field_at(block, first_set_letter_at);
    result->rotation_counter = field_at(block, rotation_counter_at);
    size_t length = 0;
    while (length < set_base_name_max && block[set_base_name_at + length] != 0) {
        result->set_base_name[length] = (char)block[set_base_name_at + length];
        length++;
    }
    result->set_base_name[length] = '\0';
    return 0;
}
