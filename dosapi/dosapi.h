// dosapi.h: the DOS services Ostrel and Wendok use, declared once for every backend.
// Which backend defines what, and where in the Linux one: dosapi/backends.md.
#ifndef DOSAPI_DOSAPI_H
#define DOSAPI_DOSAPI_H

#include <stddef.h>
#include <stdint.h>

// Drives are numbered 1 = A to 26 = Z; a drive's letter is 64 + its number.

// A 16-bit packed date of a directory entry: bits 15-9 years since 1980,
// bits 8-5 month, bits 4-0 day, each used as stored (month 0-15, day 0-31).
typedef uint16_t packed_date;

// A packed date's fields, each as stored: years since 1900 (80-207),
// month 0-15, day 0-31.
struct packed_fields {
    int16_t year;
    int16_t month;
    int16_t day;
};

// The one encoding and decoding of packed dates; fields out of range are
// masked to their bits.
packed_date pack_date(packed_fields fields);
packed_fields unpack_date(packed_date date);

// The 16-bit packed time of a directory entry, from a time of day: bits
// 15-11 hours, bits 10-5 minutes, bits 4-0 seconds halved.
uint16_t pack_time(int16_t hours, int16_t minutes, int16_t seconds);

enum {
    attr_read_only = 0x01,
    attr_hidden = 0x02,
    attr_system = 0x04,
    attr_volume_label = 0x08,
    attr_directory = 0x10,
    attr_archive = 0x20
};

// dos_path_max is the longest path a search takes, its terminator included.
#ifdef __MSDOS__
// Real DOS fills the record in place through the disk transfer area, so the
// layout is DOS's own: 8.3 names and a 32-bit size.
enum { dos_name_max = 13, dos_path_max = 250 };
typedef uint32_t file_size;
#pragma pack(push, 1)
#else
// Host backends: the host's full file names, 64-bit sizes, and paths as
// long as memory allows (each directory is opened relative to its parent).
// A name may be up to 1,024 bytes, the longest a FUSE file system passes
// (exFAT, NTFS and SMB names of 255 UTF-16 units take up to 765); a longer
// one is never copied into a record, and its directory counts as not read.
enum { dos_name_max = 1025, dos_path_max = 0x7fffffff };
typedef uint64_t file_size;
#endif

// The record a directory search fills; `reserved` is the backend's search state.
struct find_record {
    uint8_t reserved[21];
    uint8_t attribute;
    uint16_t time;
    packed_date date;
    file_size size;
    char name[dos_name_max];  // NUL-terminated
};

#ifdef __MSDOS__
#pragma pack(pop)
#endif

// A local calendar date as the C library gives it.
struct calendar_date {
    int16_t year;   // years since 1900
    int16_t month;  // 0-11
    int16_t day;    // 1-31
};

// True for "." and "..", the entries a directory lists for itself and its
// parent; `length` is the name's own, without a terminator.
inline bool is_dot_entry(const char *name, size_t length)
{
    return name[0] == '.' && (length == 1 || (length == 2 && name[1] == '.'));
}

// Selects the drive; an invalid drive changes nothing.
void select_drive(uint16_t drive);
// The current drive, 1 = A.
uint16_t current_drive(void);

// The DOS error codes a search returns, the same on every backend for the
// same case. Only no_more_files says a directory was read to its end; every
// other code means something in it could not be read.
enum {
    dos_file_not_found = 2,
    dos_path_not_found = 3,
    dos_too_many_open_files = 4,
    dos_access_denied = 5,
    dos_insufficient_memory = 8,
    dos_invalid_drive = 15,
    dos_no_more_files = 18,
    dos_drive_not_ready = 21,
    dos_read_fault = 30
};

// Starts a search of `pattern` (a path without drive letter ending in "*.*")
// for entries whose special attributes lie in `attribute_mask`. Returns 0 with
// the record filled, else the DOS error code and the record is meaningless.
// A directory's own date may not be read (Linux leaves it 1 January 1980).
int16_t find_first(const char *pattern, uint8_t attribute_mask, find_record *record);
// The next entry of the search held in `record`: 0 and the record filled,
// dos_no_more_files at the end, another code when the rest could not be
// read; after non-zero the search is over.
int16_t find_next(find_record *record);

// Seconds since 1 January 1970 UTC.
int64_t current_time(void);
// The local calendar date of `seconds`, daylight saving included.
void local_date(int64_t seconds, calendar_date *date);

// Opens an existing file read-only and untranslated; a handle, or -1.
int16_t open_for_reading(const char *name);
// Moves to `offset` from the start; the new position (past the end is allowed), or -1.
int32_t seek_file(int16_t handle, int32_t offset);
// Reads up to `count` bytes; the count read, fewer only at the end of the file, or -1.
int16_t read_file(int16_t handle, void *buffer, uint16_t count);

// One key, not echoed; an extended key gives 0, then its scan code at the next read.
uint8_t read_key(void);
enum { key_escape = 27 };
// Non-zero once the keys come from a redirected file or pipe that has no more
// of them; a read at the end gives key_escape.
int16_t keys_ended(void);

// Blank screen, grey on black, cursor at row 1, column 1.
void clear_screen(void);
// Next text starts at row, column (from 1); values are clamped into 1-25 and 1-80.
void set_cursor(int16_t row, int16_t column);
// Teletype output of a format with %c, %s, %d and %ld (width and 0 flag only);
// each newline goes out as CR LF, and all of it is out before the call returns.
void write_text(const char *format, ...);

// Memory for one directory level and the like; 0 when none is left, and
// also when the stack has too little left for one more level. On DOS the
// heap is last in, first out: a block given back is reused only once every
// block taken after it is given back too, so a block kept across levels is
// to be taken before them, never by a level below them.
void *take_memory(size_t bytes);
void give_back_memory(void *block);

// Runs the program's `entry` and returns the exit status it gives, on a
// stack that lets a walk go as deep as memory allows (on Linux, far deeper
// than the usual limit).
int run_program(int (*entry)(void));

#endif
