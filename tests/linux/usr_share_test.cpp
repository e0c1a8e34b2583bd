// usr_share_test.cpp: the figures for /usr/share against what find adds up per age bucket over the same files.
#include "tests/support/local_time.h"
#include "tests/support/ostrel_run.h"
#include "tests/support/trees.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <sstream>

namespace {

// A figure of the report ("  1,234.567") as the thousands of bytes it shows.
uint64_t shown_kilobytes(const std::string &row)
{
    uint64_t value = 0;
    for (size_t i = 30; i < row.size(); i++)
        if (row[i] >= '0' && row[i] <= '9')
            value = value * 10 + (uint64_t)(row[i] - '0');
    return value;
}

// A row's Ending date as the report shows it ("12/ 3/05"), its two-digit
// year in the century that puts it at most 99 years before `this_year`.
local_day ending_of(const std::string &row, int this_year)
{
    int month = 0, day = 0, year = 0;
    sscanf(row.c_str() + 16, "%d/%d/%d", &month, &day, &year);
    year += this_year - this_year % 100;
    return local_day(year > this_year ? year - 100 : year, month, day);
}

// Each file in the first row whose Ending date is on or before its own,
// the last row for anything older: what the report's dates promise.
TEST(usr_share, figures_equal_what_find_adds_up_per_bucket)
{
    if (access("/usr/share", R_OK) != 0 || access("/usr/bin/find", X_OK) != 0)
        GTEST_SKIP() << "no /usr/share or no find here";
    int64_t now = (int64_t)time(0);
    local_noon(2000, 1, 1);  // the test zone, for the dates worked out here

    process_result found = run_process(
        {"/usr/bin/find", "/usr/share", "-xdev", "-not", "-type", "d", "-printf", "%s %T@\n"}, {}, "");
    process_result run = run_ostrel_with({}, ostrel_environment("C=/usr/share", {}, now), "c\x1b");

    std::vector<std::string> rows;
    std::istringstream report(run.output);
    for (std::string row; std::getline(report, row);)
        rows.push_back(row);
    ASSERT_EQ(rows.size(), 25u) << run.output;
    local_day cutoffs[12];
    for (int i = 0; i < 12; i++)
        cutoffs[i] = ending_of(report_line(rows, first_bucket_row + i), std::get<0>(local_day_of(now)));
    uint64_t bytes[13] = {};
    std::istringstream lines(found.output);
    uint64_t size;
    double modified;
    while (lines >> size >> modified) {
        // Dates before 1980 are clamped to 1980 and land in the last row anyway.
        local_day date = local_day_of((int64_t)floor(modified));
        int bucket = 0;
        while (bucket < 12 && date < cutoffs[bucket])
            bucket++;
        bytes[bucket] += size;
    }
    uint64_t total = 0;
    for (int bucket = 0; bucket < 13; bucket++) {
        const std::string &row = report_line(rows, first_bucket_row + bucket);
        EXPECT_EQ(shown_kilobytes(row), bytes[bucket] / 1000) << row;
        total += bytes[bucket];
    }
    EXPECT_EQ(shown_kilobytes(report_line(rows, total_row)), total / 1000) << report_line(rows, total_row);
}

}  // namespace
