// machine.h: the in-memory DOS machine that tests link in place of a real system.
#ifndef DOSAPI_TEST_MACHINE_MACHINE_H
#define DOSAPI_TEST_MACHINE_MACHINE_H

#include "dosapi/dosapi.h"

#include <string>
#include <vector>

// One directory entry of a declared drive; `entries` lists a directory's
// contents in the order a search returns them ("." and ".." are added).
struct machine_entry {
    std::string name;
    uint8_t attribute;
    packed_date date;
    uint64_t size;
    std::vector<machine_entry> entries;
};

packed_date make_packed_date(int year, int month, int day);
machine_entry file_entry(const std::string &name, packed_date date, uint64_t size,
                         uint8_t attribute = attr_archive);
machine_entry directory_entry(const std::string &name, std::vector<machine_entry> entries,
                              uint8_t attribute = attr_directory);

// Back to a machine with no drives (drive C current), files, keys, faults,
// memory limit, fault handler or watcher, the clock at 0 in UTC, a blank
// screen, empty output and call log.
void machine_reset(void);

void machine_add_drive(uint16_t drive, std::vector<machine_entry> root);
// The drive exists but every search on it fails, as an empty diskette drive does.
void machine_make_unreadable(uint16_t drive);
void machine_set_current_drive(uint16_t drive);

// Keys for read_key, taken in order; an extended key is 0 and then its scan code.
void machine_queue_keys(const std::vector<uint8_t> &keys);
void machine_queue_text(const std::string &keys);
// The keys queued are all there are, as at the end of a redirected file:
// keys_ended is non-zero once none is left, and read_key then gives ESC.
void machine_end_keys(void);
// Called with a message when the program does something the test did not
// script, such as reading a key when none is left (read_key then gives ESC)
// or writing past the end of a block of memory it took.
void machine_set_fault_handler(void (*handler)(const std::string &message));

void machine_set_clock(int64_t seconds);
// A TZ rule such as "EST5EDT,M3.2.0,M11.1.0"; the C library applies it.
void machine_set_zone(const std::string &tz);

// Faults: the first search of a directory (given by its path, "\\" or
// "\\DOS\\") fails with `code`; find next fails after `entries` entries
// of it were returned.
void machine_fail_first_search(const std::string &directory, int16_t code = dos_path_not_found);
void machine_fail_find_next(const std::string &directory, int entries);
// After `blocks` more successful takes, take_memory returns 0.
void machine_limit_memory(int blocks);
int machine_blocks_in_use(void);
// The most bytes of memory the program held at once since the reset.
size_t machine_peak_bytes(void);
// The most bytes a heap that takes only from its top, as DOS's does, would
// have held at once since the reset: more than machine_peak_bytes when a
// block outlived blocks taken after it.
size_t machine_peak_stacked_bytes(void);

// Files of the working directory, for open_for_reading.
void machine_add_file(const std::string &name, const std::string &bytes);

// Everything written so far, as the bytes standard output received.
const std::string &machine_output(void);
// The screen as 25 lines, trailing blanks removed, each ending in "\n".
std::string machine_screen(void);
std::string machine_row(int row);
int machine_cursor_row(void);
int machine_cursor_column(void);

// Each call the program made, one line each: "select 4", "current",
// "find_first \\*.*", "find_next", "time", "open ORVK.TDX", "seek 518",
// "read 272", "key", "clear", "cursor 5,31", "write ..." (the bytes written).
// Memory taken and given back is counted, not logged.
const std::vector<std::string> &machine_log(void);
// Called after each call is logged, for snapshots taken as the run goes.
void machine_set_watcher(void (*watcher)(const std::string &call));

#endif
