// clock_test.cpp: the packed local dates and times of files, against the C library's local time.
#include "dosapi/dosapi.h"
#include "dosapi/linux/walk.h"
#include "tests/support/survey_scenarios.h"
#include "tests/support/trees.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <time.h>

#include <string>

namespace {

// The packed local date and time of every half hour (less a second) of the
// days around 1990's changes of the clocks and around New Year, each asked
// for twice, so that the second answer comes from the days kept: the same
// as the C library's every time.
TEST(packed_local_time, equals_the_c_library_around_changes_of_the_clocks)
{
    setenv("TZ", scenario_zone, 1);
    tzset();
    std::string differences;
    for (int64_t around : {local_noon(1990, 4, 1), local_noon(1990, 10, 28), local_noon(1990, 12, 31),
                           local_noon(1979, 12, 31), local_noon(2107, 12, 31)}) {
        for (int pass = 0; pass < 2; pass++) {
            for (int64_t t = around - 2 * 86400; t < around + 2 * 86400; t += 1799) {
                time_t seconds = (time_t)t;
                struct tm local;
                localtime_r(&seconds, &local);
                packed_date date;
                uint16_t time;
                packed_local_time(t, &date, &time);
                bool in_range = local.tm_year >= 80 && local.tm_year <= 207;
                packed_fields fields = {(int16_t)local.tm_year, (int16_t)(local.tm_mon + 1), (int16_t)local.tm_mday};
                packed_date want_date = in_range ? pack_date(fields) : date;
                uint16_t want_time = in_range ? (uint16_t)((local.tm_hour << 11) | (local.tm_min << 5) |
                                                           (local.tm_sec / 2))
                                              : time;
                if (date != want_date || time != want_time)
                    differences += std::to_string(t) + " ";
            }
        }
    }
    EXPECT_EQ(differences, "");
}

}  // namespace
