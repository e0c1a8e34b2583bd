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
// its directory, the mount points below that (relative paths, each ending
// in NUL, the list ending in an empty one) and the IDs of those it walks as
// its own (see drive_mount); 0 when the current drive is not a valid one.
uint16_t current_drive_root(const char **root, const char **mount_points, const uint64_t **binds,
                            size_t *bind_count);
// drives.cpp, the walk's thread only: whether the directory of drive
// `inner` is that of drive `outer` or lies below it, on the same file
// system, whether or not a bind mount shows either elsewhere (both valid).
bool drive_inside(uint16_t inner, uint16_t outer);

// entries.cpp: what the search and the read-ahead share.

// The drive's own mount, for telling the directories of a drive from the
// mount points in it. A mount below the drive's directory that binds a
// directory of the drive's file system onto itself (as systemd's
// ProtectHome= and ReadWritePaths= do) hides only what it shows again: it
// is walked as the drive's own, and its mount ID is among `binds`, which
// the drive table holds for the run.
struct drive_mount {
    bool has_id;
    uint64_t id;
    dev_t device;
    const uint64_t *binds;
    size_t bind_count;
};

// Any thread: the directory `name` (one component, or ".") below the open
// directory `parent`, never through a link and never onto a mount but one
// of `mount`'s binds; -1 and errno.
int open_below(int parent, const char *name, const drive_mount &mount);
// Any thread (the search calls it): the drive's directory by its real path
// (as the drive table resolved it), never through a link: one swapped in
// for it or above it since then makes the open fail; -1 and errno.
int open_drive_root(const char *root);
// Any thread: the DOS error code for an errno of a search.
int16_t dos_error(int error);

// Any thread (the search calls it): the mount of the open directory `fd`,
// its binds left as they are; false when it cannot be told.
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
// on a mount not the drive's own when `mounts_below`); else a DOS error code, when it
// could not be looked at and is passed over too.
int16_t look_at_entry(int directory, const char *name, unsigned char type, bool mounts_below,
                      const drive_mount &mount, entry_facts *facts);
// An entry as its record shows it but for the name: what any thread can
// work out from the facts, so that the walk's thread, which fills the
// records, only copies it. The name is kept as Linux gives it, a backslash
// in it turned into a slash as it is copied.
struct shown_entry {
    uint64_t size;
    uint16_t time;
    packed_date date;
    uint8_t attribute;
    uint8_t kind;
    bool linked;     // device and inode say which file it is, for first_link
    bool backslash;  // the name holds a backslash
    uint32_t name_length;  // dos_name_max or more: longer than a record holds
    uint64_t device, inode;
};
// Any thread: the entry `name`, looked at as `facts` say, as a record shows it.
void shape_entry(const entry_facts &facts, const char *name, shown_entry *shown);
// Any thread, on a record of its own: the record for an entry: 0; -1 when
// `mask` leaves it out; a DOS error code for a name longer than a record
// holds, which is passed over too.
int16_t show_entry(const shown_entry &shown, const char *name, uint8_t mask, find_record *record);
// The walk's thread only, between walks: the root of a drive surveyed,
// which every later walk passes over when the run counts each directory
// once.
void note_surveyed_root(uint64_t device, uint64_t inode);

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

// clock.cpp, any thread (the local days it has seen are kept a word each):
// the local date and time of a file's modification time, packed as a
// directory entry holds them.
void packed_local_time(int64_t seconds, packed_date *date, uint16_t *time);

#endif
