// older_than.h: --older-than's cutoff, a row's edge or any age: the date before which a file is old, and the old bytes and files of a directory by it.
#ifndef SURVEY_HOST_OLDER_THAN_H
#define SURVEY_HOST_OLDER_THAN_H

#include "survey/directory_totals.h"

// The value of --older-than taken: a row's edge name ("1y"), or an age,
// N days, weeks (7), months (30), quarters (90) or years (365), "400d",
// up to a hundred years. False for anything else.
bool take_older_than(const char *value);
// The name the cutoff goes by ("1y", "400d"), as taken.
const char *older_name(void);
// Whether an age was given, not a row's name (a series of its own in the
// metrics).
bool older_age_given(void);
// Whether it is an age whose cutoff is none of the rows' Ending dates:
// counted by a tally of its own, which a saved scan does not hold.
bool older_between_rows(void);

// Before the walk, at the time the rows' Ending dates are worked out
// from: the cutoff fixed, and its tally kept by the walk when it needs one.
void fix_older_cutoff(int64_t now);
// The cutoff's date, and as a row's Ending date is written, "YYYY-MM-DD".
age_bucket older_cutoff(void);
void out_older_cutoff(void);
// Whether the file of `record` is dated before the cutoff.
bool older_file(const find_record &record);
// Whether a file of that time (seconds since 1970 UTC, by the clock
// host_date_files_by names) is, by the rule older_file dates a walk's by.
bool older_time(int64_t seconds);
// The bytes and files a directory's subtree holds dated before it, and
// those of a table and its tally kept from a walked directory.
old_tally older_of(const walked_directory &directory);
old_tally older_in(const age_table &table, const old_tally &tally);

#endif
