// age_buckets_test.cpp: cutoff dates, the bucket of a file date, and the megabyte figures.
#include "survey/age_buckets.h"
#include "survey/report_screen.h"
#include "survey/survey_run.h"
#include "tests/support/case_name.h"
#include "tests/support/machine_test.h"
#include "tests/survey/bucket_reference.h"

#include <stdio.h>

#include <map>

namespace {

using ::operator<<;  // a row shows as its name

// Checks the report's date arithmetic from the cutoff table up to whole runs: the cutoffs for a
// given clock, the row a packed date falls in, the printed figures, and totals on the screen. The
// tests share the global bucket_table, so build_bucket_table has to run for the chosen clock
// before cutoffs or classify_file_date reads it. The tests of whole runs instead set the clock and
// queue the keys, call run_survey, and then read the table or the screen rows.
class age_buckets : public machine_test {};

// Joins the dated cutoffs into one string so that a single comparison shows them all. Each date is
// followed by a space, the last one too, so the expected strings end with a space.
std::string cutoffs()
{
    std::string all;
    for (int i = 0; i < dated_bucket_count; i++) {
        char date[32];
        // The table counts years from 1900: 90 prints as 1990 and 126 as 2026.
        snprintf(date, sizeof date, "%d-%02d-%02d ", 1900 + bucket_table[i].year, bucket_table[i].month,
                 bucket_table[i].day);
        all += date;
    }
    return all;
}

// The expected dates lie 0, 7, 14, 21, 28, 60, 90, 180, 270, 365, 730 and 1,095 days back. From 10
// December 1990 the last is 11 December 1987, not the 10th, because 29 February 1988 lies between.
// In the autumn case the clock has gained an hour, so 7 x 24 hours before 23:30 on 1 November is
// 00:30 on 26 October, not a time on the 25th.
struct cutoff_case {
    const char *name;
    const char *zone;
    int year, month, day, hour, minute;
    const char *expected;
};

class bucket_cutoffs : public machine_test, public ::testing::WithParamInterface<cutoff_case> {};

TEST_P(bucket_cutoffs, dates_of_the_twelve_rows)
{
    const cutoff_case &c = GetParam();
    // The zone is set before local_seconds turns the case's local date and time into a clock.
    machine_set_zone(c.zone);
    build_bucket_table(local_seconds(c.year, c.month, c.day, c.hour, c.minute));
    EXPECT_EQ(cutoffs(), c.expected);
    // The row after the dated ones is the same for every clock: 1 January 1980, the earliest valid
    // packed date.
    EXPECT_EQ(bucket_table[12].year, 80);
    EXPECT_EQ(bucket_table[12].month, 1);
    EXPECT_EQ(bucket_table[12].day, 1);
}

// Seconds are subtracted, not calendar days: across the spring change, 7 x 24
// hours before 00:30 is 23:30 of the day before the plain date.
INSTANTIATE_TEST_SUITE_P(
    clock, bucket_cutoffs,
    ::testing::Values(
        cutoff_case{"noon_10_december_1990", "EST5EDT,M4.1.0,M10.5.0", 1990, 12, 10, 12, 0,
                    "1990-12-10 1990-12-03 1990-11-26 1990-11-19 1990-11-12 1990-10-11 1990-09-11 "
                    "1990-06-13 1990-03-15 1989-12-10 1988-12-10 1987-12-11 "},
        cutoff_case{"half_past_midnight_after_spring_change", "EST5EDT,M3.2.0,M11.1.0", 2026, 3, 9, 0, 30,
                    "2026-03-09 2026-03-01 2026-02-22 2026-02-15 2026-02-08 2026-01-07 2025-12-08 "
                    "2025-09-10 2025-06-12 2025-03-08 2024-03-08 2023-03-09 "},
        cutoff_case{"half_past_eleven_before_autumn_change", "EST5EDT,M3.2.0,M11.1.0", 2026, 11, 1, 23, 30,
                    "2026-11-01 2026-10-26 2026-10-19 2026-10-12 2026-10-05 2026-09-03 2026-08-04 "
                    "2026-05-06 2026-02-04 2025-11-02 2024-11-02 2023-11-03 "},
        cutoff_case{"after_2038", "UTC0", 2040, 6, 1, 12, 0,
                    "2040-06-01 2040-05-25 2040-05-18 2040-05-11 2040-05-04 2040-04-02 2040-03-03 "
                    "2039-12-04 2039-09-05 2039-06-02 2038-06-02 2037-06-02 "},
        cutoff_case{"clock_within_three_years_of_1980", "UTC0", 1981, 6, 1, 12, 0,
                    "1981-06-01 1981-05-25 1981-05-18 1981-05-11 1981-05-04 1981-04-02 1981-03-03 "
                    "1980-12-03 1980-09-04 1980-06-01 1979-06-02 1978-06-02 "}),
    case_name());

TEST_F(age_buckets, classify_equals_first_row_on_or_before_for_every_packed_date)
{
    // The clocks include a leap day, and one in 1981 whose last two dated cutoffs fall in 1979 and
    // 1978, before any year a packed date can hold.
    for (int64_t now : {local_seconds(1990, 12, 10, 12), local_seconds(2026, 3, 9, 0, 30),
                        local_seconds(2000, 2, 29, 8), local_seconds(1981, 6, 1, 12)}) {
        build_bucket_table(now);
        int mismatches = 0;
        // Goes through all 65,536 values, so months and days that no calendar has are compared
        // too. The counter is wider than 16 bits because a 16-bit one would wrap from 0xffff to 0
        // and never end the loop. Five mismatches end the check for that clock, which keeps the
        // output short when a rule is broken.
        for (uint32_t date = 0; date <= 0xffff && mismatches < 5; date++) {
            if (classify_file_date((packed_date)date) != first_row_on_or_before((packed_date)date)) {
                ADD_FAILURE() << "packed date 0x" << std::hex << date << " at clock " << std::dec << now;
                mismatches++;
            }
        }
    }
}

struct date_case {
    const char *name;
    packed_date date;
    int row;
};

class classify_dates : public machine_test, public ::testing::WithParamInterface<date_case> {};

TEST_P(classify_dates, row_of_a_date_on_10_december_1990)
{
    build_bucket_table(local_seconds(1990, 12, 10, 12));
    // A cutoff belongs to its own row: 3 December, the cutoff of row 1, gives 1, and 2 December
    // gives 2.
    EXPECT_EQ(classify_file_date(GetParam().date), GetParam().row);
}

// Dates need not be real ones to get a row. Month 0 of 1990 sorts before the cutoff of 15 March
// 1990 but after 10 December 1989, hence row 9. Packed zero and day 0 of January 1980 lie before
// even the last cutoff and still land in row 12. A date later than the clock counts as row 0.
INSTANTIATE_TEST_SUITE_P(
    dates, classify_dates,
    ::testing::Values(date_case{"today", make_packed_date(1990, 12, 10), 0},
                      date_case{"yesterday", make_packed_date(1990, 12, 9), 1},
                      date_case{"seven_days_ago", make_packed_date(1990, 12, 3), 1},
                      date_case{"eight_days_ago", make_packed_date(1990, 12, 2), 2},
                      date_case{"overview_report_file", make_packed_date(1990, 12, 1), 2},
                      date_case{"later_year", make_packed_date(2107, 12, 31), 0},
                      date_case{"month_zero_this_year", make_packed_date(1990, 0, 15), 9},
                      date_case{"first_of_1980", make_packed_date(1980, 1, 1), 12},
                      date_case{"packed_zero", 0, 12},
                      date_case{"day_zero_of_1980", make_packed_date(1980, 1, 0), 12}),
    case_name());

struct figure_case {
    const char *name;
    uint64_t bytes;
    const char *figure;
};

class megabyte_figures : public machine_test, public ::testing::WithParamInterface<figure_case> {};

TEST_P(megabyte_figures, printed_figure)
{
    print_megabytes(GetParam().bytes);
    EXPECT_EQ(machine_output(), GetParam().figure);
    // The width is worked out apart from the printing, so the two must agree, padding included: 11
    // for zero, 15 for a terabyte and 17 for a petabyte.
    EXPECT_EQ((size_t)megabytes_width(GetParam().bytes), machine_output().size());
}

// A megabyte is 1,000,000 bytes here and the digits past the thousandths are cut, not rounded:
// 1,999 bytes give 0.001. The widest figure takes 17 columns; one byte above 9,999,999,999,999,999
// would need 18, so hashes are printed instead.
INSTANTIATE_TEST_SUITE_P(
    figures, megabyte_figures,
    ::testing::Values(figure_case{"zero", 0, "      0.000"}, figure_case{"under_a_kilobyte", 999, "      0.000"},
                      figure_case{"last_digits_dropped", 1999, "      0.001"},
                      figure_case{"tens_of_megabytes", 52345678, "     52.345"},
                      figure_case{"below_a_thousand", 999999999, "    999.999"},
                      figure_case{"a_thousand", 1000000000, "  1,000.000"},
                      figure_case{"with_comma", 1234567890, "  1,234.567"},
                      figure_case{"largest_32_bit", 4294967295u, "  4,294.967"},
                      figure_case{"past_32_bits", 6000000000u, "  6,000.000"},
                      figure_case{"below_a_terabyte", 999999999999u, "999,999.999"},
                      figure_case{"a_terabyte", 1000000000000u, "  1,000,000.000"},
                      figure_case{"past_a_terabyte", 1234567890123u, "  1,234,567.890"},
                      // From here the padding of the leading group would reach into the date.
                      figure_case{"a_petabyte_fills_the_17_columns", 1000000000000000u, "1,000,000,000.000"},
                      figure_case{"largest_that_fits", 9999999999999999u, "9,999,999,999.999"},
                      figure_case{"ten_petabytes_too_wide", 10000000000000000u, "#################"},
                      figure_case{"largest_64_bit_too_wide", UINT64_MAX, "#################"}),
    case_name());

// Only the buckets and screen rows a case lists are compared; the others go unchecked.
struct totals_case {
    const char *name;
    std::vector<machine_entry> files;  // the root of drive C
    const char *keys;
    std::map<int, uint64_t> bytes;            // bucket index to its total
    std::map<int, const char *> screen_rows;  // screen row to its text
};

class bucket_totals : public machine_test, public ::testing::WithParamInterface<totals_case> {};

TEST_P(bucket_totals, add_up_without_wrapping)
{
    const totals_case &c = GetParam();
    // Clock, drive, files and keys must all be in place before run_survey, which takes its keys
    // from the queue. Each c counts drive C once more on top of what is there, and the closing ESC
    // ends the run.
    machine_set_clock(local_seconds(1990, 12, 10, 12));
    machine_set_current_drive(3);
    machine_add_drive(3, c.files);
    machine_queue_text(c.keys);

    run_survey();

    // The exact bytes are compared as well as the screen, since a figure drops the last three
    // digits and hashes hide the number altogether.
    for (const auto &bucket : c.bytes)
        EXPECT_EQ(bucket_table[bucket.first].bytes, bucket.second) << "bucket " << bucket.first;
    for (const auto &row : c.screen_rows)
        EXPECT_EQ(machine_row(row.first), row.second) << "row " << row.first;
}

// With the clock of these cases, today falls in row 0 and older, before the cutoff of 11 December
// 1987, in row 12.
const packed_date today = make_packed_date(1990, 12, 10);
const packed_date older = make_packed_date(1985, 1, 1);
// Sparse files make such sizes in a second: no row or total may wrap, and no
// figure may write over the dates and labels.
const uint64_t largest_file = INT64_MAX;

// In the first case the two files of today make 5,000,000,000 bytes, and the second c doubles them
// to 10,000,000,000. In the second it takes three largest files to saturate row 0: two add up to
// 2^64 - 2, which still fits, and the third would pass the limit, so the row stays at UINT64_MAX.
// File D has the widest figure that fits, which starts right after the date with no space between.
INSTANTIATE_TEST_SUITE_P(
    totals, bucket_totals,
    ::testing::Values(
        totals_case{"past_32_bits_end_in_column_41",
                    {file_entry("A", today, 3000000000u), file_entry("B", today, 2000000000u),
                     file_entry("HUGE", older, 1500000000000u)},
                    "cc\x1b",
                    {{0, 10000000000u}, {12, 3000000000000u}},
                    {{first_bucket_row, "1 day           12/10/90       10,000.000"},
                     {first_bucket_row + 12, "   More than 3 years old    3,000,000.000"},
                     {total_row, "    Total amount of data    3,010,000.000"}}},
        totals_case{"a_row_saturates_and_too_wide_a_figure_shows_hashes",
                    {file_entry("A", today, largest_file), file_entry("B", today, largest_file),
                     file_entry("C", today, largest_file),
                     file_entry("D", make_packed_date(1990, 12, 1), 9999999999999999u),
                     file_entry("E", older, 1000)},
                    "c\x1b",
                    {{0, UINT64_MAX}},
                    {{first_bucket_row, "1 day           12/10/90#################"},
                     {first_bucket_row + 2, "2 weeks         11/26/909,999,999,999.999"},
                     {first_bucket_row + 12, "   More than 3 years old            0.001"},
                     {total_row, "    Total amount of data#################"}}},
        // Each row stays below 2^64; their sum would wrap round to 5,000,000,000.
        totals_case{"only_the_grand_total_saturates",
                    {file_entry("A", today, largest_file), file_entry("B", older, largest_file),
                     file_entry("C", older, 5000000002u)},
                    "c\x1b",
                    {{0, largest_file}, {12, largest_file + 5000000002u}},
                    {{first_bucket_row, "1 day           12/10/90#################"},
                     {first_bucket_row + 12, "   More than 3 years old#################"},
                     {total_row, "    Total amount of data#################"}}}),
    case_name());

// In 2003 the stored year is 103, so the column has to show its last two digits, and 2000 has to
// show as 00. The day is padded with a space, not a zero.
TEST_F(age_buckets, date_column_has_two_digit_years_from_2000_on)
{
    machine_set_clock(local_seconds(2003, 12, 5, 12));
    // ESC alone ends the run before any drive is counted, so the rows end with their dates and
    // carry no figure.
    machine_queue_text("\x1b");

    run_survey();

    EXPECT_EQ(machine_row(first_bucket_row), "1 day           12/ 5/03");
    EXPECT_EQ(machine_row(first_bucket_row + 9), "1 year          12/ 5/02");
    EXPECT_EQ(machine_row(first_bucket_row + 11), "3 years         12/ 5/00");
}

}  // namespace
