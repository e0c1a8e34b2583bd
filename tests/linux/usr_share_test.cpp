// usr_share_test.cpp: the figures for /usr/share against what find adds up per age bucket over the same files.
#include "tests/support/local_time.h"
#include "tests/support/ostrel_run.h"
#include "tests/support/trees.h"

#include <gtest/gtest.h>

#include <math.h>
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

TEST(usr_share, figures_equal_what_find_adds_up_per_bucket)
{
    if (access("/usr/share", R_OK) != 0 || access("/usr/bin/find", X_OK) != 0)
        GTEST_SKIP() << "no /usr/share or no find here";
    int64_t now = (int64_t)time(0);
    local_noon(2000, 1, 1);  // the test zone, for the dates worked out here
    const int days[12] = {0, 7, 14, 21, 28, 60, 90, 180, 270, 365, 730, 1095};
    local_day cutoffs[12];
    for (int i = 0; i < 12; i++)
        cutoffs[i] = local_day_of(now - (int64_t)days[i] * 86400);

    process_result found = run_process(
        {"/usr/bin/find", "/usr/share", "-xdev", "-not", "-type", "d", "-printf", "%s %T@\n"}, {}, "");
    process_result run = run_ostrel_with({}, ostrel_environment("C=/usr/share", {}, now), "c\x1b");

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
    std::vector<std::string> rows;
    std::istringstream report(run.output);
    for (std::string row; std::getline(report, row);)
        rows.push_back(row);
    ASSERT_EQ(rows.size(), 25u) << run.output;
    uint64_t total = 0;
    for (int bucket = 0; bucket < 13; bucket++) {
        EXPECT_EQ(shown_kilobytes(rows[4 + bucket]), bytes[bucket] / 1000) << rows[4 + bucket];
        total += bytes[bucket];
    }
    EXPECT_EQ(shown_kilobytes(rows[18]), total / 1000) << rows[18];
}

}  // namespace
