// report_screen.h: where each part of Ostrel's 80x25 report lies, named once for the code that draws it and the tests that read it.
#ifndef SURVEY_REPORT_SCREEN_H
#define SURVEY_REPORT_SCREEN_H

// Rows and columns count from 1. The title takes title_row, the columns'
// heading heading_row. A bucket's row is first_bucket_row plus
// its index, the grand total's total_row, and each figure ends just before
// figure_end_column, right-aligned under "Total Megabytes". Below them the
// volumes scanned, their letters from volumes_column on, two columns each,
// run on into end_row when there are many; the cursor is left on end_row
// when the run ends. The prompt, and the drive being scanned, take
// prompt_row; a message that waits for a key takes message_row.
enum {
    title_row = 1,
    heading_row = 3,
    first_bucket_row = 5,
    total_row = 19,
    figure_end_column = 42,
    volumes_row = 21,
    volumes_column = 18,
    end_row = 22,
    prompt_row = 23,
    message_row = 25
};

#endif
