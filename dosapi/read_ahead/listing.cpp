// listing.cpp: a listing's entries packed one after another in a chain of blocks, each as its record shows it, with its name.
#include "dosapi/read_ahead/listing.h"

#include <string.h>

// Each block starts with this; the first block then holds the listing's
// own fields. An entry never straddles two blocks.
struct listing_block {
    listing_block *next;
    size_t used;  // bytes from the block's start
};

struct listing {
    listing_block first;
    listing_block *last;     // the one entries are added to
    listing_block *reading;  // the one the next entry is read from
    size_t read_at;          // in `reading`
    size_t bytes;            // in all its blocks
    int16_t failure;
    int error;  // the errno behind the failure
};

static const size_t block_start = (sizeof(listing_block) + 7) & ~(size_t)7;
static const size_t first_start = (sizeof(listing) + 7) & ~(size_t)7;

// An entry in a listing: this, then the device and inode of a file of
// several links, then the time of a file whose date was held, then the
// name and a NUL, unless the name is too long for a record; padded to 8. Sixteen bytes and the name: the walk's thread
// reads every one, just after another thread wrote it, so the fewer cache
// lines the better.
struct listed_entry {
    uint64_t size;
    uint16_t time;
    packed_date date;
    uint8_t attribute;
    uint8_t flags;  // the kind, in the bits of kind_bits
    uint16_t name_length;
};
enum { kind_bits = 3, flag_linked = 4, flag_backslash = 8, flag_too_long = 16, flag_held = 32 };

static size_t entry_bytes(const shown_entry &shown)
{
    size_t bytes =
        sizeof(listed_entry) + (shown.linked ? 2 * sizeof(uint64_t) : 0) + (shown.held ? sizeof(int64_t) : 0);
    if (shown.name_length < dos_name_max)
        bytes += shown.name_length + 1;
    return (bytes + 7) & ~(size_t)7;
}

listing *listing_new(block_stock *stock)
{
    listing *list = (listing *)block_take(stock);
    if (list)
        *list = listing{{0, first_start}, &list->first, &list->first, first_start, first_start, 0, 0};
    return list;
}

bool listing_add(listing *list, const shown_entry &shown, const char *name, block_stock *stock)
{
    size_t needed = entry_bytes(shown);
    if (list->bytes + needed > listing_bytes_max)
        return false;
    listing_block *block = list->last;
    if (block->used + needed > block_bytes) {
        block = (listing_block *)block_take(stock);
        if (!block)
            return false;
        *block = listing_block{0, block_start};
        list->last->next = block;
        list->last = block;
        list->bytes += block_start;
    }
    char *at = (char *)block + block->used;
    bool too_long = shown.name_length >= dos_name_max;
    uint8_t flags = (uint8_t)(shown.kind | (shown.linked ? flag_linked : 0) | (shown.backslash ? flag_backslash : 0) |
                              (too_long ? flag_too_long : 0) | (shown.held ? flag_held : 0));
    *(listed_entry *)at = listed_entry{shown.size, shown.time, shown.date, shown.attribute, flags,
                                       (uint16_t)(too_long ? 0 : shown.name_length)};
    at += sizeof(listed_entry);
    if (shown.linked) {
        memcpy(at, &shown.device, sizeof shown.device);
        memcpy(at + sizeof shown.device, &shown.inode, sizeof shown.inode);
        at += 2 * sizeof(uint64_t);
    }
    if (shown.held) {
        memcpy(at, &shown.seconds, sizeof shown.seconds);
        at += sizeof shown.seconds;
    }
    if (!too_long)
        memcpy(at, name, shown.name_length + 1);
    block->used += needed;
    list->bytes += needed;
    return true;
}

void listing_close(listing *list, int16_t failure, int error)
{
    list->failure = failure;
    list->error = error;
}

size_t listing_size(const listing *list)
{
    return list->bytes;
}

bool listing_next(listing *list, shown_entry *shown, const char **name)
{
    listing_block *block = list->reading;
    if (list->read_at >= block->used) {
        if (!block->next)
            return false;
        block = list->reading = block->next;
        list->read_at = block_start;
    }
    const char *at = (const char *)block + list->read_at;
    const listed_entry &entry = *(const listed_entry *)at;
    // The entries after this one were written by another CPU: asking for
    // them now hides some of the wait for them.
    __builtin_prefetch(at + 128);
    *shown = shown_entry{entry.size, entry.time, entry.date, entry.attribute, (uint8_t)(entry.flags & kind_bits),
                         (entry.flags & flag_linked) != 0, (entry.flags & flag_backslash) != 0,
                         (entry.flags & flag_too_long) ? (uint32_t)dos_name_max : entry.name_length, 0, 0,
                         (entry.flags & flag_held) != 0, 0};
    at += sizeof(listed_entry);
    if (shown->linked) {
        memcpy(&shown->device, at, sizeof shown->device);
        memcpy(&shown->inode, at + sizeof shown->device, sizeof shown->inode);
        at += 2 * sizeof(uint64_t);
    }
    if (shown->held) {
        memcpy(&shown->seconds, at, sizeof shown->seconds);
        at += sizeof shown->seconds;
    }
    *name = shown->name_length < dos_name_max ? at : "";
    list->read_at += entry_bytes(*shown);
    return true;
}

// Its first lines, read or not: a prefetch never faults, and reading how
// much the listing holds would wait for the line it asks for.
void listing_prefetch(const listing *list)
{
    for (size_t at = 0; at < 256; at += 64)
        __builtin_prefetch((const char *)list + at);
}

void listing_rewind(listing *list)
{
    list->reading = &list->first;
    list->read_at = first_start;
}

int16_t listing_failure(const listing *list)
{
    return list->failure;
}

int listing_error(const listing *list)
{
    return list->error;
}

void listing_free(listing *list, block_stock *stock)
{
    if (!list)
        return;
    for (listing_block *block = list->first.next, *next; block; block = next) {
        next = block->next;
        block_give(stock, block);
    }
    block_give(stock, list);
}
