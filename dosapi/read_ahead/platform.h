// platform.h: what a host gives the read-ahead: a directory's records read, a directory opened below its parent, an entry looked at and shaped, the walk's descriptors, and the CPUs' time; the host backend defines them (dosapi/backends.md says in which files).
#ifndef DOSAPI_READ_AHEAD_PLATFORM_H
#define DOSAPI_READ_AHEAD_PLATFORM_H

#include "dosapi/dosapi.h"

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

// Each is a plain call into the host backend, linked with it: the walk
// makes several for every entry, and an indirect call would cost it.
//
// The read-ahead's worker threads list directories and look at entries
// while the walk's own thread searches, so each function below says where
// it may run. "Any thread": it keeps no state, or guards what it keeps.
// "The walk's thread only": it keeps state of its own unguarded (a cache, a
// table, a budget made once), and a worker calling it would race the walk.

// ---- Directories

// A directory's records as read_directory gives them, one after another,
// each d_reclen bytes long and 8-aligned; d_type is a DT_ type of
// <dirent.h>, DT_UNKNOWN when the file system does not tell it. No C
// library has a type for them: this is the layout the Linux kernel writes,
// which the Linux backend reads into directly; a host whose kernel writes
// another rewrites its records into this one.
struct directory_record {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};
// Any thread: the next records of the open directory `directory`, into the
// `size` bytes at `bytes` (8-aligned); the bytes read, 0 at the end, -1 and
// errno.
long read_directory(int directory, char *bytes, size_t size);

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
// Any thread: the DOS error code for an errno of a search.
int16_t dos_error(int error);
// Any thread: whether one of `mount_points` (the drive's, relative to its
// directory, each ending in NUL, the list ending in an empty one) lies
// below the directory `path` ("a/b", "" for the root; relative to the
// drive's root).
bool mount_points_below(const char *mount_points, const char *path, size_t length);

// ---- Entries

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
// records, only copies it. The name is kept as the host gives it, a
// backslash in it turned into a slash as it is copied.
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
    // A file whose time lies outside the years a packed date holds has its
    // date held to the first or last of them; its own time, in seconds, is
    // kept beside it for whoever wants the file's real date.
    bool held;
    int64_t seconds;
};
// Any thread: the entry `name`, looked at as `facts` say, as a record shows it.
void shape_entry(const entry_facts &facts, const char *name, shown_entry *shown);

// ---- Descriptors and CPUs

// The walk's thread only: the descriptors a walk may hold, shared out
// once, when the first search starts, from those the process may still
// open then: half to the search's open path and its searches (2 to 64), a
// quarter to the read-ahead (at most 256; with fewer than 16 its threads
// stay off), and the last quarter left for whatever else the process opens.
struct descriptor_budget {
    int search, read_ahead;
};
const descriptor_budget &walk_descriptors(void);

// The walk's thread only, once, before the first worker starts: how many
// CPUs the process may run on, which cpu_ticks then counts over; 0 when
// that cannot be told.
int allowed_cpus(void);
// Any thread, once allowed_cpus has run: the time the CPUs it counted spent
// idle (or idle waiting for a disk) and in all, in the kernel's ticks;
// false when it cannot be told.
bool cpu_ticks(uint64_t *idle, uint64_t *all);
// The calling thread named `name`, as the system's tools show it.
void name_thread(const char *name);

#endif
