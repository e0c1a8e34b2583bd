// report_screen.h: where each part of Ostrel's 80x25 report lies, named once for the code that draws it and the tests that read it.
#ifndef SURVEY_REPORT_SCREEN_H
#define SURVEY_REPORT_SCREEN_H

#include "survey/age_buckets.h"

// Rows and columns count from 1. The title takes title_row, the columns'
// heading heading_row. A bucket's row is first_bucket_row plus its index,
// and the grand total's total_row comes after a blank row below the last;
// each figure ends just before figure_end_column, right-aligned under
// "Total Megabytes". Below them, after another blank row, the volumes
// scanned, their letters from volumes_column on, two columns each, run on
// into end_row when there are many; the cursor is left on end_row when the
// run ends. The prompt, and the drive being scanned, take prompt_row; a
// message that waits for a key takes message_row, the screen's last.
enum {
    title_row = 1,
    heading_row = 3,
    first_bucket_row = 5,
    total_row = first_bucket_row + bucket_count + 1,
    figure_end_column = 42,
    volumes_row = total_row + 2,
    volumes_column = 18,
    end_row = volumes_row + 1,
    prompt_row = end_row + 1,
    message_row = 25
};
static_assert(prompt_row < message_row, "every bucket's row fits above the prompt on 25 lines");

#endif
