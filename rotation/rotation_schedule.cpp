// rotation_schedule.cpp: which tape set each rotation counter value names, and the report.
#include "rotation/rotation_schedule.h"

#include "rotation/rotation_block.h"

#include "dosapi/dosapi.h"

enum { max_sets = 9 };

// Index 0 is a blank, 1 is A, 26 is Z.
static const char set_letter_table[] = " ABCDEFGHIJKLMNOPQRSTUVWXYZ";
enum { last_letter_index = 26 };

// The letter of each tape set, set 1 first.
static char set_letters[max_sets];

int16_t lowest_set_bit(uint16_t value)
{
    for (int16_t position = 1; position <= 15; position++)
        if (value & (1u << (position - 1)))
            return position;
    return 0;
}

// Set 1 is the most used set, so it also takes every value whose lowest 1 lies
// beyond the last set, and the values with none at all.
static char letter_of_counter(uint16_t counter, int16_t set_count)
{
    int16_t position = lowest_set_bit(counter);
    if (position == 0 || position > set_count)
        position = 1;
    return set_letters[position - 1];
}

const char no_valid_rotation[] = "ORVK.TDX does not hold a valid tape rotation!";

bool letters_of_rotation(int16_t set_count, int16_t first_set_letter, uint16_t rotation_counter,
                         char letters[sets_in_report])
{
    if (set_count < 1 || set_count > max_sets || first_set_letter < set_count - 1 ||
        first_set_letter > last_letter_index)
        return false;
    for (int16_t set = 0; set < set_count; set++)
        set_letters[set] = set_letter_table[first_set_letter - set];
    for (uint16_t ahead = 0; ahead < sets_in_report; ahead++)
        letters[ahead] = letter_of_counter((uint16_t)(rotation_counter + ahead), set_count);
    return true;
}

bool print_rotation_schedule(const char *set_base_name, int16_t set_count,
                             int16_t first_set_letter, uint16_t rotation_counter)
{
    char letters[sets_in_report];
    if (!letters_of_rotation(set_count, first_set_letter, rotation_counter, letters)) {
        write_failure(no_valid_rotation);
        return false;
    }
    write_text("\n\nCurrently using tape set %s_%c\n", set_base_name, letters[0]);
    write_text("\nThe next 14 tape sets to be rotated in will be:\n");
    for (int ahead = 1; ahead <= sets_shown_ahead; ahead++)
        write_text("%s_%c\n", set_base_name, letters[ahead]);
    return true;
}

void write_banner(void)
{
    write_text("\nWENDOK, the Sorbane tape rotation report"
               "\nShows the tape set in use now and the next 14 to be rotated in. This"
               "\nversion of WENDOK.EXE will work with any version of Sorbane up to and including 2.0.");
}

int report_rotation(int16_t handle)
{
    rotation_block block;
    if (!read_rotation_block(handle, &block))
        return 1;
    if (!print_rotation_schedule(block.set_base_name, block.set_count, block.first_set_letter,
                                 block.rotation_counter))
        return 1;
    return 0;
}

int run_report(void)
{
    write_banner();
    return report_rotation(open_for_reading(rotation_database));
}
