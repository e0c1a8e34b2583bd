// bucket_reference.h: the plain rule a file date's bucket must follow, for the tests to hold classify_file_date to.
#ifndef TESTS_SURVEY_BUCKET_REFERENCE_H
#define TESTS_SURVEY_BUCKET_REFERENCE_H

#include "survey/age_buckets.h"

// The first row whose cutoff is on or before the date, and the last row
// for anything older.
inline uint16_t first_row_on_or_before(packed_date date)
{
    packed_fields fields = unpack_date(date);
    int year = fields.year, month = fields.month, day = fields.day;
    for (uint16_t i = 0; i < bucket_count; i++) {
        const age_bucket &row = bucket_table[i];
        if (row.year < year || (row.year == year && (row.month < month || (row.month == month && row.day <= day))))
            return i;
    }
    return bucket_count - 1;
}

#endif
