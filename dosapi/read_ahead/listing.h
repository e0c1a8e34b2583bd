// listing.h: the listing format: a directory's entries as their records show them, written by one thread into recycled blocks and read by another.
#ifndef DOSAPI_READ_AHEAD_LISTING_H
#define DOSAPI_READ_AHEAD_LISTING_H

#include "dosapi/read_ahead/blocks.h"
#include "dosapi/read_ahead/platform.h"

// The most bytes a listing holds; a directory whose listing would pass it
// is left to the search, which reads it a part at a time.
enum { listing_bytes_max = 1 << 20 };

// A listing is written whole by one thread (a worker, or the walk's), then
// handed over, under a lock, to the walk's thread, which reads it and frees
// it: each function is for the thread that holds it at the time.
struct listing;

// A listing with no entries yet; 0 when no memory is left.
listing *listing_new(block_stock *stock);
// Adds an entry, a copy of `shown` and `name`; false when the listing
// would hold more than listing_bytes_max, or no memory is left: then it is
// to be freed.
bool listing_add(listing *list, const shown_entry &shown, const char *name, block_stock *stock);
// Once every entry is in: the DOS error the listing ends with, 0 for none,
// and the errno behind it.
void listing_close(listing *list, int16_t failure, int error);
// The bytes it holds, for the read-ahead's budget.
size_t listing_size(const listing *list);

// The next entry, in the order they were added; false at the end. The name
// stays in the listing for as long as it does.
bool listing_next(listing *list, shown_entry *shown, const char **name);
// Asks the CPU for the first of its entries, ahead of reading them.
void listing_prefetch(const listing *list);
// Reading starts from the first entry again.
void listing_rewind(listing *list);
int16_t listing_failure(const listing *list);
int listing_error(const listing *list);
// Its blocks go to `stock`.
void listing_free(listing *list, block_stock *stock);

#endif
