// directory_read.cpp: the loop of reads: a directory's entries read, and each looked at, a large read's in parts that the idle workers share.
#include "dosapi/read_ahead/directory_read.h"

#include "dosapi/read_ahead/exclusions.h"
#include "dosapi/read_ahead/worker_pool.h"

#include <errno.h>

void start_reading(entries_read *read)
{
    read->current = 0;
    read->has_next = false;
    read->count = 0;
}

bool failure_outweighs(int16_t code, int16_t failure)
{
    return !failure || code == dos_insufficient_memory;
}

// A read holds up to 2,730 entries, and looking at each is a system call:
// in a directory of many files that is nearly all the work, and the reader
// would do it alone. So the entries of a large read go out in parts to the
// idle workers, the reader taking parts too, and the reader goes on once
// every part is done: its entries come out as they would one by one.
enum { part_entries = 64 };

struct looking {
    shared_job job;  // first, so that the job is the looking
    int directory;
    looked_entry *entries;
    size_t count;
    bool mounts_below;
    const drive_mount *mount;
};

static void look_at_part(shared_job *job, size_t part)
{
    const looking *l = (const looking *)job;
    size_t from = part * part_entries, to = from + part_entries < l->count ? from + part_entries : l->count;
    for (size_t i = from; i < to; i++) {
        looked_entry &entry = l->entries[i];
        if (entry.exclusion == exclusion_out_of_memory) {
            entry.looked = dos_insufficient_memory;
            entry.error = ENOMEM;
            continue;
        }
        entry_facts facts;
        entry.looked = look_at_entry(l->directory, entry.name, entry.type, l->mounts_below, *l->mount, &facts);
        entry.error = entry.looked > 0 ? errno : 0;
        // The look at an entry of no type says whether it is a directory
        // a pattern for directories only leaves out; it is never opened.
        if (entry.looked == 0 && entry.exclusion == entry_left_out_if_directory && facts.kind == entry_directory)
            entry.looked = -1;
        if (entry.looked == 0)
            shape_entry(facts, entry.name, &entry.shown);
    }
}

// The next read: the one made ahead, if any, else one now.
static long next_read(int directory, entries_read *read)
{
    if (!read->has_next)
        return read_directory(directory, read->bytes[read->current], listing_read_bytes);
    read->has_next = false;
    read->current ^= 1;
    errno = read->next_error;
    return read->next_got;
}

long read_and_look(int directory, entries_read *read, bool mounts_below, const drive_mount &mount)
{
    long got = next_read(directory, read);
    int error = errno;
    const char *bytes = read->bytes[read->current];
    read->count = 0;
    for (long at = 0; at < got; at += ((const directory_record *)(bytes + at))->d_reclen) {
        const directory_record *entry = (const directory_record *)(bytes + at);
        int exclusion = entry_exclusion(read, entry->d_name, entry->d_type);
        if (exclusion == entry_left_out)
            continue;
        looked_entry &looked = read->entries[read->count++];
        looked.name = entry->d_name;
        looked.type = entry->d_type;
        looked.exclusion = (uint8_t)exclusion;
    }
    size_t parts = (read->count + part_entries - 1) / part_entries;
    looking l = {{look_at_part, parts, 0, 0, 0, false}, directory, read->entries, read->count, mounts_below, &mount};
    // A read of one part, or with no workers, is looked at here alone.
    if (parts < 2 || !share_start(&l.job)) {
        for (size_t part = 0; part < parts; part++)
            look_at_part(&l.job, part);
        errno = error;
        return got;
    }
    // A read this large has more after it, most likely: the next one is made
    // now, while the workers look at this one, so that reading the
    // directory and looking at its entries go on together.
    read->next_got = read_directory(directory, read->bytes[read->current ^ 1], listing_read_bytes);
    read->next_error = errno;
    read->has_next = true;
    share_finish(&l.job);
    errno = error;
    return got;
}
