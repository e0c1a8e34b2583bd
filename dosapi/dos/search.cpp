// search.cpp: find first and find next, DOS filling the caller's record as its disk transfer area.
#include "backend.h"

static_assert(sizeof(find_record) == 43, "find_record must have DOS's layout");

// A search's state lives in the record itself, and a nested search moves
// the transfer area, so each call names its record again.
static void use_as_transfer_area(find_record *record)
{
    // INT 21h 1Ah: DS:DX = the disk transfer area; no result.
    uint16_t ax = 0x1a00;
    asm volatile("int $0x21" : "+a"(ax) : "d"(near_offset(record)) : "cc", "memory");
}

int16_t find_first(const char *pattern, uint8_t attribute_mask, find_record *record)
{
    use_as_transfer_area(record);
    // INT 21h 4Eh: CX = attribute mask, DS:DX = pattern. Carry set: AX = the
    // error code; clear: the transfer area holds the first entry.
    uint16_t ax = 0x4e00;
    bool failed;
    asm volatile("int $0x21"
                 : "+a"(ax), "=@ccc"(failed)
                 : "c"((uint16_t)attribute_mask), "d"(near_offset(pattern))
                 : "memory");
    if (!failed)
        return 0;
    // Some DOS versions say "file not found" (2) where nothing matches, as in
    // the root of an empty diskette: the directory was read to its end all
    // the same, as every backend says it.
    return ax == dos_file_not_found ? (int16_t)dos_no_more_files : (int16_t)ax;
}

int16_t find_next(find_record *record)
{
    use_as_transfer_area(record);
    // INT 21h 4Fh: the search in the transfer area goes on. Carry set: AX =
    // the error code, 18 at the end; clear: the next entry is there.
    uint16_t ax = 0x4f00;
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : : "memory");
    return failed ? (int16_t)ax : 0;
}
