// scan_reader.h: a scan saved by --save read back, line at a time, each directory's row handed on as it is read; the words its header holds.
#ifndef SURVEY_HOST_SCAN_READER_H
#define SURVEY_HOST_SCAN_READER_H

#include "survey/directory_totals.h"

#include "dosapi/host.h"

#include <stddef.h>
#include <stdint.h>

// The version of the scan's layout this program writes and reads; a
// change that an older reader would misread raises it.
enum { scan_version = 1 };
// The header's words: "clock" by host_file_clock (--time), "size" by
// whether sizes are allocated space (--disk-usage).
inline constexpr const char *scan_clock_words[] = {"mtime", "atime", "ctime"};
inline constexpr const char *scan_size_words[] = {"apparent", "allocated"};
static_assert(sizeof scan_clock_words / sizeof *scan_clock_words == host_changed + 1, "a word for every clock");

struct scan_header {
    int version;
    int64_t time;  // the scan's start, seconds since 1970 UTC
    host_file_clock clock;
    bool allocated;                          // sizes are allocated space (--disk-usage)
    age_bucket endings[dated_bucket_count];  // year from 1900, month, day (bytes 0)
    size_t drive_count;
    uint16_t drives[host_drives_most];     // 1 for A, in order
    char *directories[host_drives_most];   // each drive's directory, its exact bytes
};

struct scanned_directory {
    uint16_t drive;
    const char *path;  // the host path, NUL-terminated, its exact bytes
    size_t name_at;    // where its last name starts in `path`; 0 for a drive's directory (depth 0)
    size_t depth;
    age_table table;
    bool complete;
    size_t line;  // its line number in the file
};

// Reads the scan file `path`: its header into `header`, then every row in
// turn to `row`, good until it returns; `row` returns false when memory
// ran out, and the read stops there, false returned and nothing said (the
// caller says it). True when the whole file is a sound scan: every row
// whole, in the order a walk ends directories (children before their
// parent, each drive's ending at its directory), of a drive the header
// names. Otherwise the refusal is said on standard error naming the file
// and the line ("ostrel: 'old.scan' line 7: ..."), and false; what `row`
// was handed before is then to be thrown away. Memory grows with the
// longest line and the tree's depth, not with the file. The header's
// directories are the caller's to free (free_scan_header), whatever is
// returned.
bool read_scan(const char *path, scan_header *header, bool (*row)(void *context, const scanned_directory &directory),
               void *context);
void free_scan_header(scan_header *header);

#endif
