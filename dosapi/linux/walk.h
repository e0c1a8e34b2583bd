// walk.h: what the drives, the search, the read-ahead, hard links and the file dates share for walking real directories.
#ifndef DOSAPI_LINUX_WALK_H
#define DOSAPI_LINUX_WALK_H

#include "dosapi/dosapi.h"

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

// The read-ahead's worker threads list directories and look at entries
// while the walk's own thread searches, so each function below says where
// it may run. "Any thread": it keeps no state, or guards what it keeps.
// "The walk's thread only": it keeps state of its own unguarded (a cache, a
// table, a budget made once), and a worker calling it would race the walk.

// drives.cpp, the walk's thread only: the current drive, the real path of
// its directory and the mount points below that (relative paths, each
// ending in NUL, the list ending in an empty one); 0 when the current drive
// is not a valid one.
uint16_t current_drive_root(const char **root, const char **mount_points);

// entries.cpp: what the search and the read-ahead share.

// Any thread: the directory `name` (one component, or ".") below the open
// directory `parent`, never through a link and never onto another mount;
// -1 and errno.
int open_below(int parent, const char *name);
// Any thread (the search calls it): the drive's directory by its real path
// (as the drive table resolved it), never through a link: one swapped in
// for it or above it since then makes the open fail; -1 and errno.
int open_drive_root(const char *root);
// Any thread: the DOS error code for an errno of a search.
int16_t dos_error(int error);

// The drive's own mount, for telling the directories of a drive from the
// mount points in it.
struct drive_mount {
    bool has_id;
    uint64_t id;
    dev_t device;
};
// Any thread (the search calls it): the mount of the open directory `fd`;
// false when it cannot be told.
bool mount_of(int fd, drive_mount *mount);
// Any thread: whether one of `mount_points` (as drives.cpp lists them) lies
// below the directory `path` ("a/b", "" for the root; relative to the
// drive's root).
bool mount_points_below(const char *mount_points, const char *path, size_t length);

// One entry of a listing as the search reports it.
enum entry_kind { entry_file, entry_directory, entry_dot };
struct entry_facts {
    uint64_t size;      // its length, or the space allocated to it when the run counts that
    int64_t modified;   // the time that dates it: its modification time unless the run asks for another
    uint64_t device, inode;  // told only for a file with several links
    uint8_t kind;
    bool writable;
    bool linked;  // a file with more than one link: it counts at the first the walk meets
};
// Any thread (the workers look at entries for the walk): looks at the entry
// `name` of the open directory `directory` whose listing gave it the type
// `type`: 0 with `facts` filled; -1 when it is to be passed over (gone, or
// on another mount when `mounts_below`); else a DOS error code, when it
// could not be looked at and is passed over too.
int16_t look_at_entry(int directory, const char *name, unsigned char type, bool mounts_below,
                      const drive_mount &mount, entry_facts *facts);
// The walk's thread only, between walks: the root of a drive surveyed,
// which every later walk passes over when the run counts each directory
// once. Any thread: whether the open directory `fd`, or a directory above it
// on its mount, is such a root.
void note_surveyed_root(uint64_t device, uint64_t inode);
bool surveyed_at_or_above(int fd);
// The walk's thread only, since it packs the date (packed_local_time): the
// record for an entry: 0; -1 when `mask` leaves it out; a DOS error code
// for a name longer than a record holds, which is passed over too.
int16_t fill_record(const entry_facts &facts, const char *name, uint8_t mask, find_record *record);

// The walk's thread only: the descriptors a walk may hold, shared out
// once, when the first search starts, from those the process may still
// open then: half to the search's open path and its searches (2 to 64), a
// quarter to the read-ahead (at most 256; with fewer than 16 its threads
// stay off), and the last quarter left for whatever else the process opens.
struct descriptor_budget {
    int search, read_ahead;
};
const descriptor_budget &walk_descriptors(void);

// hard_links.cpp, the walk's thread only: the files of several links met so
// far in the run. 1 when the file is met for the first time (and now
// remembered), 0 when it was met before, -1 when no memory is left to
// remember it.
int first_link(uint64_t device, uint64_t inode);

// A getdents64 record, which the C library has no type for.
struct linux_dirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// One read of a directory's entries, each looked at: the serial search and
// the read-ahead's workers list every directory through it. A getdents64
// record takes 24 bytes at least, so a read holds at most 2,730 entries.
enum { listing_read_bytes = 65536, listing_entries_max = listing_read_bytes / 24 };
struct looked_entry {
    const char *name;  // in the read's bytes
    unsigned char type;
    int16_t looked;  // look_at_entry's result
    entry_facts facts;
    int error;  // the errno behind a DOS error code in `looked`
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
    // for the patterns matched against an entry's path.
    const char *directory_path;
    size_t directory_length;
};

// exclusions.cpp, any thread (the patterns are set before the first walk):
// whether the entry `name` of the directory `read` lists is one the run
// leaves out; the search and the read-ahead list neither it nor, for a
// directory, anything below it.
bool entry_excluded(const entries_read *read, const char *name);

// read_ahead.cpp: worker threads list and look at the directories the walk
// enters next, in the order it enters them.
struct listing;
// The walk's thread only: starts reading ahead the walk of the drive whose
// root is the open directory `root` (the read-ahead keeps a descriptor of
// its own), after dropping what was read ahead of any earlier walk; false
// when the threads are off (OSTREL_THREADS=1, one CPU, or too few
// descriptors).
bool read_ahead_start(int root, const char *mount_points, const drive_mount &mount);
// The walk's thread only: drops everything read ahead.
void read_ahead_stop(void);
// The walk's thread only: the listing of the directory `path` when it is
// the next the walk enters, waited for if a worker is listing it, listed
// here if none has started it yet; 0 when it was not read ahead, and it is
// to be listed as usual. Directories read ahead that the walk passed by on
// its way to `path` (left unentered, with all they hold) are dropped.
listing *read_ahead_take(const char *path, size_t length);
// Any thread, on a listing only it holds (a worker's own while it lists, the
// walk's once taken): the next entry, in the order the directory gave them;
// false at its end.
bool listing_next(listing *list, const char **name, entry_facts *facts);
// As listing_next: 0 when the listing was read to its end, else the DOS
// error it ended with, and the errno behind that.
int16_t listing_failure(const listing *list);
int listing_error(const listing *list);
void listing_free(listing *list);
// Any thread (the walk's search and the workers' listings): reads the next
// entries of the open directory `directory` into `read` and looks at each
// as look_at_entry does, those of a large read spread over the workers that
// are idle: the bytes read, 0 at the end, -1 and errno. The results are the
// same as one by one. A read of a new directory starts with `has_next`
// false.
long read_and_look(int directory, entries_read *read, bool mounts_below, const drive_mount &mount);
// The walk's thread only, for the tests: listings the walk took from the
// read-ahead and, of those, the ones the workers made, listings made in
// all, most descriptors kept at once, the parts of reads that a thread
// other than the reader looked at, and the most workers running at once.
struct read_ahead_figures {
    uint64_t listings_taken;
    uint64_t taken_from_workers;
    uint64_t listings_made;
    int descriptors_kept_peak;
    uint64_t parts_helped;
    int workers_peak;
};
read_ahead_figures read_ahead_figures_now(void);

// clock.cpp, the walk's thread only (it keeps the local days it has seen):
// the local date and time of a file's modification time, packed as a
// directory entry holds them.
void packed_local_time(int64_t seconds, packed_date *date, uint16_t *time);

#endif
