// backend.h: what the files of the Linux backend share with one another.
#ifndef DOSAPI_LINUX_BACKEND_H
#define DOSAPI_LINUX_BACKEND_H

#include "dosapi/dosapi.h"

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

// drives.cpp: the current drive, the real path of its directory and the
// mount points below that (relative paths, each ending in NUL, the list
// ending in an empty one); 0 when the current drive is not a valid one.
uint16_t current_drive_root(const char **root, const char **mount_points);

// entries.cpp: what the search and the read-ahead share.

// The directory `name` (one component, or ".") below the open directory
// `parent`, never through a link and never onto another mount; -1 and errno.
int open_below(int parent, const char *name);
// The drive's directory by its real path (as the drive table resolved it),
// never through a link: one swapped in for it or above it since then makes
// the open fail; -1 and errno.
int open_drive_root(const char *root);
// The DOS error code for an errno of a search.
int16_t dos_error(int error);

// The drive's own mount, for telling the directories of a drive from the
// mount points in it.
struct drive_mount {
    bool has_id;
    uint64_t id;
    dev_t device;
};
// The mount of the open directory `fd`; false when it cannot be told.
bool mount_of(int fd, drive_mount *mount);
// Whether one of `mount_points` (as drives.cpp lists them) lies below the
// directory `path` ("a/b", "" for the root; relative to the drive's root).
bool mount_points_below(const char *mount_points, const char *path, size_t length);

// One entry of a listing as the search reports it.
enum entry_kind { entry_file, entry_directory, entry_dot };
struct entry_facts {
    uint64_t size;
    int64_t modified;
    uint64_t device, inode;  // told only for a file with several links
    uint8_t kind;
    bool writable;
    bool linked;  // a file with more than one link: it counts at the first the walk meets
};
// Looks at the entry `name` of the open directory `directory` whose listing
// gave it the type `type`: 0 with `facts` filled; -1 when it is to be passed
// over (gone, or on another mount when `mounts_below`); else a DOS error
// code, when it could not be looked at and is passed over too.
int16_t look_at_entry(int directory, const char *name, unsigned char type, bool mounts_below,
                      const drive_mount &mount, entry_facts *facts);
// The record for an entry: 0; -1 when `mask` leaves it out; a DOS error
// code for a name longer than a record holds, which is passed over too.
int16_t fill_record(const entry_facts &facts, const char *name, uint8_t mask, find_record *record);

// hard_links.cpp: the files of several links met so far in the run, on the
// walk's thread only. 1 when the file is met for the first time (and now
// remembered), 0 when it was met before, -1 when no memory is left to
// remember it.
int first_link(uint64_t device, uint64_t inode);

struct linux_dirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};
// The descriptors a walk may hold, shared out once, when the first search
// starts, from those the process may still open then: half to the search's
// open path and its searches (2 to 64), a quarter to the read-ahead (at
// most 256; with fewer than 16 its threads stay off), and the last quarter
// left for whatever else the process opens.
struct descriptor_budget {
    int search, read_ahead;
};
const descriptor_budget &walk_descriptors(void);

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
    int current;
    bool has_next;  // false for a new directory
    long next_got;
    int next_error;
    looked_entry entries[listing_entries_max];
    size_t count;
};

// read_ahead.cpp: worker threads list and look at the directories the walk
// enters next, in the order it enters them.
struct listing;
// Starts reading ahead the walk of the drive whose root is the open
// directory `root` (the read-ahead keeps a descriptor of its own), after
// dropping what was read ahead of any earlier walk; false when the threads
// are off (OSTREL_THREADS=1, one CPU, or too few descriptors).
bool read_ahead_start(int root, const char *mount_points, const drive_mount &mount);
// Drops everything read ahead.
void read_ahead_stop(void);
// The listing of the directory `path` when it is the next the walk enters,
// waited for if a worker is listing it, listed here if none has started
// it yet; 0 when it was not read ahead, and it is to be listed as usual.
listing *read_ahead_take(const char *path, size_t length);
// The next entry of a listing taken, in the order the directory gave them;
// false at its end.
bool listing_next(listing *list, const char **name, entry_facts *facts);
// 0 when the listing was read to its end, else the DOS error it ended with,
// and the errno behind that.
int16_t listing_failure(const listing *list);
int listing_error(const listing *list);
void listing_free(listing *list);
// Reads the next entries of the open directory `directory` into `read` and
// looks at each as look_at_entry does, those of a large read spread over
// the workers that are idle: the bytes read, 0 at the end, -1 and errno.
// Any thread may call it; the results are the same as one by one. A read
// of a new directory starts with `has_next` false.
long read_and_look(int directory, entries_read *read, bool mounts_below, const drive_mount &mount);
// For the tests: listings the walk took from the workers, listings made in
// all, most descriptors kept at once, and the parts of reads that a thread
// other than the reader looked at.
struct read_ahead_figures {
    uint64_t taken_from_workers;
    uint64_t listings_made;
    int descriptors_kept_peak;
    uint64_t parts_helped;
};
read_ahead_figures read_ahead_figures_now(void);

// clock.cpp: the local date and time of a file's modification time, packed
// as a directory entry holds them.
void packed_local_time(int64_t seconds, packed_date *date, uint16_t *time);

// terminal.cpp: ends the run on a failure it cannot go on from: the
// terminal's modes put back, "<program>: <what>: <the error's reason>" on
// standard error, exit status 1, and nothing more on standard output.
[[noreturn]] void fail_run(const char *what, int error);
// Writes every byte, going on after short writes, signals and a full
// non-blocking output; a write that fails is fail_run's "write error".
void write_all(int fd, const char *bytes, size_t count);
// The terminal's modes put back now (raw mode is taken again by the next
// terminal_take_input only if it was never taken).
void terminal_release_input(void);
// Standard input a terminal: raw mode without echo from the first call on,
// and the modes put back at exit and on every signal that ends or stops us.
void terminal_take_input(void);
// Resize and continue-after-stop signals are noted for the next repaint.
void terminal_watch_signals(void);
// True once after the terminal was resized or came back after a stop.
bool terminal_repaint_wanted(void);
// Columns and rows of the terminal on standard output; false when unknown.
bool terminal_size(int *columns, int *rows);

// keys.cpp: the key a terminal's bytes begin with, decoded without waiting,
// so that any bytes can be tried on it directly. `used` is how many bytes
// the key takes, at most key_sequence_max; 0 for no bytes, and when the
// bytes may be the start of a longer sequence and `more_may_follow` (then the
// reader waits briefly for the rest, and asks again without it if none
// comes). `codes` are what read_key gives for them: one byte, 0 and a scan
// code, or nothing for a sequence DOS has no key for. A byte that no
// sequence can hold (a control byte other than ESC, DEL, a byte above 127)
// is always a key of its own.
enum { key_sequence_max = 32 };
struct key_decoding {
    size_t used;
    int count;
    uint8_t codes[2];
};
key_decoding decode_key(const uint8_t *bytes, size_t count, bool more_may_follow);

// keys.cpp: memory ran out in a walk, which then ends at the out-of-memory
// pause: keys the program gives are kept from that pause's read.
void note_memory_ran_out(void);

// console.cpp: brings the terminal up to date with the screen, cursor
// included, before the program waits for a key.
void console_settle(void);
// From a signal handler that ends the run: the terminal's cursor moved to
// the line below everything drawn, so the shell's prompt comes after the
// report. Async-signal-safe.
void console_leave_on_signal(void);

#endif
