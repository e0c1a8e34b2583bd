// directory_totals.h: each directory's age table over its whole subtree, kept by the walk and handed to its parent as the directory's walk ends.
#ifndef SURVEY_DIRECTORY_TOTALS_H
#define SURVEY_DIRECTORY_TOTALS_H

#include "survey/age_buckets.h"
#include "survey/directory_walk.h"

// The bytes and the files of each age bucket, the report's rows in order.
struct age_table {
    uint64_t bytes[bucket_count];
    uint64_t files[bucket_count];
};

// A column of a table summed from the row `first` on, saturating as each
// row does: from 0 its whole, from an edge's row plus one what lies past
// the edge.
inline uint64_t sum_from(const uint64_t *column, int first)
{
    uint64_t total = 0;
    for (int i = first; i < bucket_count; i++)
        total = add_saturating(total, column[i]);
    return total;
}

// `table` added into `into`, row by row, saturating.
inline void add_table(age_table *into, const age_table &table)
{
    for (int i = 0; i < bucket_count; i++) {
        into->bytes[i] = add_saturating(into->bytes[i], table.bytes[i]);
        into->files[i] = add_saturating(into->files[i], table.files[i]);
    }
}

// The bytes and files of the files a cutoff of the run's own finds old,
// over a directory's whole subtree (tally_old_files).
struct old_tally {
    uint64_t bytes, files;
};

// A directory whose walk has just ended, its subdirectories' ended before.
struct walked_directory {
    uint16_t drive;    // the drive walked, 1 for A
    const char *path;  // the walk's path, "\" or "\NAME\...\", `length` bytes, not terminated
    size_t length;
    size_t depth;            // 0 for the directory the walk started from
    const age_table *table;  // over its whole subtree (to `deepest`, below)
    old_tally old;           // the same files' old ones, when a tally is kept
    walk_result result;      // walk_complete when everything below it was read
};

// A file the walk has just counted, in the directory it is listing.
struct found_file {
    uint16_t drive;
    const char *path;  // its directory's walk path, "\" or "\NAME\...\", `length` bytes, not terminated
    size_t length;
    const find_record *record;
};

// From the next walk on, each directory's table is kept, down to `deepest`
// levels below the directory the walk starts from (a directory deeper
// adds its files to its ancestor at that depth), and each directory to
// that depth is handed to `walked` when its walk ends, its table then
// added to its parent's. Memory grows with `deepest` and the walk's depth,
// whichever is less, never with the number of entries. `context` goes to
// `walked` as it was given. With no `walked`, nothing is kept.
void keep_directory_tables(size_t deepest, void (*walked)(void *context, const walked_directory &directory),
                           void *context);
// From the next walk on, each table kept also tallies, in `old`, the files
// `is_old` finds old: a cutoff that lies between two rows' edges.
void tally_old_files(bool (*is_old)(const find_record &record));
// From the next walk on, each file the walk counts is handed to `found`,
// tables kept or not, `context` as it was given.
void listen_to_files(void (*found)(void *context, const found_file &file), void *context);
// The walk entering a directory; false when memory for its table cannot
// be had, and the walk is to stop as it does when memory runs out.
bool directory_entered(void);
// The file of `record` found in the directory being listed, whose walk
// path is the first `length` bytes of `path`: counted in its bucket, and
// in the tables and by the listener when there are any.
void file_found(const char *path, size_t length, const find_record &record);
// The walk of the directory `path` (its first `length` bytes) ended with `result`.
void directory_left(const char *path, size_t length, walk_result result);

#endif
