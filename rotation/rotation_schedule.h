// rotation_schedule.h: Wendok's report: the banner, the set in use and the next 14 sets.
#ifndef ROTATION_ROTATION_SCHEDULE_H
#define ROTATION_ROTATION_SCHEDULE_H

#include <stdint.h>

// Wendok's main: the banner, the block of ORVK.TDX in the working
// directory, the schedule. Returns the exit status: 0 after a report, 1
// after any failure (its message written).
int run_report(void);

// The three lines the report begins with.
void write_banner(void);

// The rest of the report, from the database open as `handle` (-1 when it
// could not be opened): the schedule, or the failure's message. Returns the
// exit status as run_report does.
int report_rotation(int16_t handle);

// Position 1-15 of the lowest 1 among bits 0-14 of `value` (bit 0 is 1), or 0
// when those bits are all 0; bit 15 is never looked at.
int16_t lowest_set_bit(uint16_t value);

enum { sets_shown_ahead = 14, sets_in_report = 1 + sets_shown_ahead };

// What the report says of fields that letters_of_rotation cannot take.
extern const char no_valid_rotation[];

// Works out, for the given fields, the letter of the set in use and then
// those of the next 14, in the order they are rotated in. Returns false,
// writing nothing, when `set_count` is outside 1-9 or `first_set_letter`
// would put a set outside the letter table.
bool letters_of_rotation(int16_t set_count, int16_t first_set_letter, uint16_t rotation_counter,
                         char letters[sets_in_report]);

// Writes the current set and the next 14 for the given fields, or, false
// returned, no_valid_rotation.
bool print_rotation_schedule(const char *set_base_name, int16_t set_count,
                             int16_t first_set_letter, uint16_t rotation_counter);

#endif
