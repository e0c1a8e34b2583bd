// search.cpp: find first and find next, DOS filling the caller's record as its disk transfer area.
#include "dosapi/dos/backend.h"

static_assert(sizeof(find_record) == 43, "find_record must have DOS's layout");

// A search's state lives in the record itself, and a nested search moves
// the transfer area, so each call names its record again.
static void use_as_transfer_area(find_record *record)
{
    // INT 21h 1Ah: DS:DX = the disk transfer area; no result.
    interrupt_registers r = {0x1a00, 0, 0, near_offset(record)};
    dos_call(&r);
}

int16_t find_first(const char *pattern, uint8_t attribute_mask, find_record *record)
{
    use_as_transfer_area(record);
    // INT 21h 4Eh: CX = attribute mask, DS:DX = pattern. Carry set: AX = the
    // error code; clear: the transfer area holds the first entry.
    interrupt_registers r = {0x4e00, 0, attribute_mask, near_offset(pattern)};
    if (!dos_call(&r))
        return 0;
    // Some DOS versions say "file not found" (2) where nothing matches, as in
    // the root of an empty diskette: the directory was read to its end all
    // the same, as every backend says it.
    return r.ax == dos_file_not_found ? (int16_t)dos_no_more_files : (int16_t)r.ax;
}

int16_t find_next(find_record *record)
{
    use_as_transfer_area(record);
    // INT 21h 4Fh: the search in the transfer area goes on. Carry set: AX =
    // the error code, 18 at the end; clear: the next entry is there.
    interrupt_registers r = {0x4f00, 0, 0, 0};
    return dos_call(&r) ? (int16_t)r.ax : 0;
}
