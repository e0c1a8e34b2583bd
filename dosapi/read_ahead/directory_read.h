// directory_read.h: reading a directory and looking at its entries, the one loop of reads that the serial search and the read-ahead's workers both list through.
#ifndef DOSAPI_READ_AHEAD_DIRECTORY_READ_H
#define DOSAPI_READ_AHEAD_DIRECTORY_READ_H

#include "dosapi/read_ahead/platform.h"

// One read of a directory's entries, each looked at. A record takes 24
// bytes at least (platform.h), so a read holds at most 2,730 entries.
enum { listing_read_bytes = 65536, listing_entries_max = listing_read_bytes / 24 };
struct looked_entry {
    const char *name;  // in the read's bytes
    unsigned char type;
    uint8_t exclusion;  // entry_exclusion's result, other than entry_left_out
    int16_t looked;  // look_at_entry's result
    int error;       // the errno behind a DOS error code in `looked`
    shown_entry shown;  // when `looked` is 0
};
struct entries_read {
    // The entries' bytes, and the next read's, made while the workers look
    // at these: a directory's reads follow one another, so the next one is
    // known to be wanted.
    alignas(8) char bytes[2][listing_read_bytes];
    int current;    // which of the two holds these entries: 0 or 1, never unset
    bool has_next;  // false for a new directory
    long next_got;
    int next_error;
    looked_entry entries[listing_entries_max];
    size_t count;
    // The directory read, from the drive's root ("a/b", "" for the root),
    // and the drive's directory as the drive table resolved it, for the
    // patterns matched against an entry's path.
    const char *directory_path;
    size_t directory_length;
    const char *drive_root;
};

// Any thread: whether an entry's failure `code` is the one its listing ends
// with rather than the `failure` noted before it (0 for none): the first,
// unless memory runs out later, which cuts the drive short and must not
// pass for a directory left unread.
bool failure_outweighs(int16_t code, int16_t failure);

// Any thread, on a buffer of its own: the next read starts a directory.
void start_reading(entries_read *read);

// Any thread, on a buffer of its own (the walk's search, the workers'
// listings): reads the next entries of the open directory `directory` into
// `read` and looks at each as look_at_entry does and shapes it as
// shape_entry does; the bytes read, 0 at the end, -1 and errno. The entries
// of a large read are looked at by the idle workers too, when they run;
// the results are the same as one by one. Each entry the directory gives is
// taken here, in one place, so that whatever leaves entries out does so for
// every listing alike.
long read_and_look(int directory, entries_read *read, bool mounts_below, const drive_mount &mount);

#endif
