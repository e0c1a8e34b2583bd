// age_buckets.h: the 13 age buckets, their cutoff dates, totals and figures.
#ifndef SURVEY_AGE_BUCKETS_H
#define SURVEY_AGE_BUCKETS_H

#include "dosapi/dosapi.h"

struct age_bucket {
    uint64_t bytes;  // never wraps, saturates: one disk holds far more than 4 GB
    int16_t year;    // cutoff year from 1900
    int16_t month;   // 1-12
    int16_t day;     // 1-31
};

enum { bucket_count = 13, dated_bucket_count = 12 };

extern age_bucket bucket_table[bucket_count];
// Each row's label, as the report shows it after the row's indent, and
// each dated row's short name ("1d" for "1 day"), as a host's command line
// names an edge and its metrics an age. Here rather than in a file of
// their own, so that a program that names no edge (the DOS one) holds no
// names: the tables are sized by what they hold, so that a row added to
// one and not the other fails to build.
inline constexpr const char *bucket_labels[] = {
    "1 day",      "1 week",     "2 weeks", "3 weeks", "4 weeks", "2 months", "3 months",
    "2 quarters", "3 quarters", "1 year",  "2 years", "3 years", "More than 3 years old",
};
inline constexpr const char *bucket_edge_names[] = {"1d", "1w", "2w", "3w", "4w", "2m",
                                                    "3m", "2q", "3q", "1y", "2y", "3y"};
static_assert(sizeof bucket_labels / sizeof *bucket_labels == bucket_count, "a label for every row");
static_assert(sizeof bucket_edge_names / sizeof *bucket_edge_names == dated_bucket_count, "a name for every dated row");

// Fills every row for a run started at `now` (seconds since 1970 UTC).
void build_bucket_table(int64_t now);
// The Ending date `days` days before `now`, as a row's is worked out (its
// bytes 0), and how many days before the run the dated row `edge` ends.
age_bucket ending_days_before(int64_t now, uint32_t days);
uint32_t bucket_edge_days(int edge);
// The row 0-12 for a file's last-write date.
uint16_t classify_file_date(packed_date date);
// A total that would pass the largest 64-bit value stays there instead of
// wrapping round to a small, plainly wrong figure.
inline uint64_t add_saturating(uint64_t total, uint64_t bytes)
{
    const uint64_t largest_total = ~(uint64_t)0;
    return total > largest_total - bytes ? largest_total : total + bytes;
}
// Adds a file to the row of its date, which it returns; a row's total
// saturates at 2^64-1.
uint16_t count_file(packed_date date, file_size size);
// The 13 rows' sum, saturating as each row does.
uint64_t bucket_grand_total(void);
// Redraws the 13 figures and the grand total. The walk calls it at the end
// of every directory; its C name lets a test wrap it (the linker's --wrap)
// to see each refresh.
extern "C" void refresh_bucket_column(void);
// A figure may use columns 25-41, from just after the date to the end of
// the heading.
enum { figure_columns = 17 };
// Writes a byte count in megabytes at the cursor, megabytes_width(value)
// wide, at most 17 columns: 17 "#" when its digits need more.
void print_megabytes(uint64_t value);
int16_t megabytes_width(uint64_t value);
// The figure's text into `out` (figure_columns + 1 bytes), as
// print_megabytes writes it; its width. A host's listing writes figures so.
int16_t megabytes_text(uint64_t value, char *out);

#endif
