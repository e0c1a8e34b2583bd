// hard_links.cpp: the files of several links met so far in a run, so that each counts once, as du counts.
#include "dosapi/linux/hard_links.h"

#include "dosapi/dosapi.h"

#include <string.h>

// An open-addressing table of device and inode, at most half full; only
// files with more than one link come here, so a tree without hard links
// costs nothing, and one of hard-linked snapshots costs a slot per file.
struct link_slot {
    uint64_t device, inode;
    bool used;
};

static link_slot *slots;
static size_t slot_count, slots_used;

static size_t slot_of(const link_slot *table, size_t count, uint64_t device, uint64_t inode)
{
    uint64_t hash = (inode ^ (device * 0x9e3779b97f4a7c15ull)) * 0xff51afd7ed558ccdull;
    size_t at = (size_t)(hash >> 17) & (count - 1);
    while (table[at].used && (table[at].inode != inode || table[at].device != device))
        at = (at + 1) & (count - 1);
    return at;
}

// The table twice as large, its slots moved over; false when no memory.
// Its blocks come from take_memory, as the walk's own do, so that running
// out here ends the walk the same way.
static bool grow(void)
{
    size_t count = slot_count ? slot_count * 2 : 1024;
    link_slot *table = (link_slot *)take_memory(count * sizeof(link_slot));
    if (!table)
        return false;
    memset(table, 0, count * sizeof(link_slot));
    for (size_t i = 0; i < slot_count; i++)
        if (slots[i].used)
            table[slot_of(table, count, slots[i].device, slots[i].inode)] = slots[i];
    give_back_memory(slots);
    slots = table;
    slot_count = count;
    return true;
}

int first_link(uint64_t device, uint64_t inode)
{
    if (slots_used + 1 > slot_count / 2 && !grow())
        return -1;
    link_slot &slot = slots[slot_of(slots, slot_count, device, inode)];
    if (slot.used)
        return 0;
    slot = link_slot{device, inode, true};
    slots_used++;
    return 1;
}
