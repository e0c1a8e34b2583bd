// entries.h: what the search and the open path ask of entries.cpp beyond the read-ahead's calls: the drive's directory opened, the mount of a directory, a record filled, and the roots surveyed before.
#ifndef DOSAPI_LINUX_ENTRIES_H
#define DOSAPI_LINUX_ENTRIES_H

#include "dosapi/dosapi.h"
#include "dosapi/read_ahead/platform.h"

#include <stdint.h>

// entries.cpp also defines what the read-ahead asks of a host about
// directories and entries (read_ahead/platform.h); its notes on threads
// hold here too.

// Any thread (the search calls it): the drive's directory by its real path
// (as the drive table resolved it), never through a link: one swapped in
// for it or above it since then makes the open fail; -1 and errno.
int open_drive_root(const char *root);
// Any thread (the search calls it): the mount of the open directory `fd`,
// its binds left as they are; false when it cannot be told.
bool mount_of(int fd, drive_mount *mount);
// Any thread, on a record of its own: the record for an entry: 0; -1 when
// `mask` leaves it out; a DOS error code for a name longer than a record
// holds, which is passed over too.
// Past the search's own part of a record's reserved bytes, show_entry
// marks a file whose date was held (shown_entry), and puts its own time
// after the mark, for host_found_date.
enum { record_held_at = 8 };
int16_t show_entry(const shown_entry &shown, const char *name, uint8_t mask, find_record *record);
// The walk's thread only, between walks: the root of a drive surveyed,
// which every later walk passes over when the run counts each directory
// once.
void note_surveyed_root(uint64_t device, uint64_t inode);

#endif
