// rotation_schedule.h: Wendok's report: the banner, the set in use and the next 14 sets.
#ifndef ROTATION_ROTATION_SCHEDULE_H
#define ROTATION_ROTATION_SCHEDULE_H

#include <stdint.h>

// Wendok's main: the banner, the block, the schedule. Returns the exit
// status: 0 after a report, 1 after any failure (its message written).
int run_report(void);

// Position 1-15 of the lowest 1 among bits 0-14 of `value` (bit 0 is 1), or 0
// when those bits are all 0; bit 15 is never looked at.
int16_t lowest_set_bit(uint16_t value);

// Writes the current set and the next 14 for the given fields. Returns false,
// after writing that the file holds no valid rotation, when `set_count` is
// outside 1-9 or `first_set_letter` would put a set outside the letter table.
bool print_rotation_schedule(const char *set_base_name, int16_t set_count,
                             int16_t first_set_letter, uint16_t rotation_counter);

#endif
