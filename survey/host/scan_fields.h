// scan_fields.h: a saved scan's line as it is read, and the fields read from it, each exactly as --save writes it.
#ifndef SURVEY_HOST_SCAN_FIELDS_H
#define SURVEY_HOST_SCAN_FIELDS_H

#include "survey/age_buckets.h"

#include <stddef.h>
#include <stdint.h>

// A growing run of bytes, NUL-terminated.
struct bytes_buffer {
    char *bytes;
    size_t length, capacity;
};

// One read: the file, where the line being read is, and why it fails.
struct scan_reading {
    const char *file;
    size_t line;
    const char *at, *end;  // the rest of the line, its LF left off
    const char *refusal;   // what is wrong, once something is
    bool short_of_memory;
    int read_error;  // errno of a read that failed
    bytes_buffer text;
};

// The buffer holds `length` bytes from `bytes`; false when no memory was left.
bool set_bytes(bytes_buffer &buffer, const char *bytes, size_t length);
// False, with the first reason kept.
bool refuse(scan_reading &reading, const char *reason);
// False, the read noted as short of memory.
bool memory_ran_out(scan_reading &reading);
// The line goes on with `literal`, and is read past it; else false, and
// the line is where it was.
bool take(scan_reading &reading, const char *literal);
// A whole number as JSON writes one: no sign, no leading zero, no fraction,
// and no more than 64 bits hold.
bool take_number(scan_reading &reading, uint64_t *value);
// A path field, `name` then, when the writer found its string inexact,
// `name`_bytes, whose bytes are the path's: into reading.text.
bool take_path(scan_reading &reading, const char *field, const char *bytes_field);
// "drive": "C"
bool take_drive(scan_reading &reading, uint16_t *drive);
// A row's bucket_count numbers, as a JSON array.
bool take_numbers(scan_reading &reading, uint64_t *values);

#endif
