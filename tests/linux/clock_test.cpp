// clock_test.cpp: the numeric settings as read, and the packed local dates and times of files, against the C library's local time.
#include "dosapi/dosapi.h"
#include "dosapi/host_shared/settings.h"
#include "dosapi/linux/clock.h"
#include "tests/support/case_name.h"
#include "tests/support/local_time.h"
#include "tests/support/survey_scenarios.h"
#include "tests/support/trees.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <time.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using ::operator<<;  // a row shows as its name

// What a numeric setting (OSTREL_CLOCK, OSTREL_THREADS, ...) reads from its
// text: one whole decimal number, an optional '-' before it, no more than
// 64 bits hold, or nothing.
struct number_case {
    const char *name;
    const char *text;  // 0: the variable is unset
    bool read;
    int64_t value;
};

class number_setting_text : public ::testing::TestWithParam<number_case> {};

TEST_P(number_setting_text, reads_one_whole_decimal_number)
{
    const number_case &c = GetParam();
    if (c.text)
        setenv("OSTREL_TEST_NUMBER", c.text, 1);
    else
        unsetenv("OSTREL_TEST_NUMBER");
    int64_t value = 0;
    bool read = number_setting("OSTREL_TEST_NUMBER", &value);
    unsetenv("OSTREL_TEST_NUMBER");

    EXPECT_EQ(std::make_pair(read, read ? value : 0), std::make_pair(c.read, c.value));
}

INSTANTIATE_TEST_SUITE_P(
    settings, number_setting_text,
    ::testing::Values(number_case{"unset", 0, false, 0}, number_case{"empty", "", false, 0},
                      number_case{"zero", "0", true, 0}, number_case{"seconds_of_1990", "660830400", true, 660830400},
                      number_case{"leading_zeros", "007", true, 7}, number_case{"negative", "-86400", true, -86400},
                      number_case{"minus_zero", "-0", true, 0},
                      number_case{"largest", "9223372036854775807", true, INT64_MAX},
                      number_case{"one_past_the_largest", "9223372036854775808", false, 0},
                      number_case{"ten_past_the_largest", "9223372036854775817", false, 0},
                      number_case{"two_to_the_64", "18446744073709551616", false, 0},
                      number_case{"twenty_nines", "99999999999999999999", false, 0},
                      number_case{"most_negative_read", "-9223372036854775807", true, -INT64_MAX},
                      number_case{"one_below_it", "-9223372036854775808", false, 0},
                      number_case{"bare_minus", "-", false, 0}, number_case{"two_minuses", "--5", false, 0},
                      number_case{"leading_plus", "+5", false, 0}, number_case{"leading_space", " 5", false, 0},
                      number_case{"trailing_space", "5 ", false, 0}, number_case{"inner_space", "1 000", false, 0},
                      number_case{"hexadecimal", "0x10", false, 0}, number_case{"fraction", "1.5", false, 0},
                      number_case{"letters_after", "12abc", false, 0}),
    case_name());

// The packed date and time of `t` against the C library's under the zone
// TZ names: the same, or a note of `t`.
std::string difference_from_the_c_library(int64_t t)
{
    time_t seconds = (time_t)t;
    struct tm local;
    localtime_r(&seconds, &local);
    packed_date date;
    uint16_t time;
    packed_local_time(t, &date, &time);
    bool in_range = local.tm_year >= 80 && local.tm_year <= 207;
    packed_fields fields = {(int16_t)local.tm_year, (int16_t)(local.tm_mon + 1), (int16_t)local.tm_mday};
    packed_date want_date = in_range ? pack_date(fields) : date;
    uint16_t want_time =
        in_range ? (uint16_t)((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2)) : time;
    return date != want_date || time != want_time ? std::to_string(t) + " " : "";
}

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
            for (int64_t t = around - 2 * 86400; t < around + 2 * 86400; t += 1799)
                differences += difference_from_the_c_library(t);
        }
    }
    EXPECT_EQ(differences, "");
}

// Files met in this order under a zone, each dated as the C library dates
// it: a day kept from one file ends where the next local day begins. The
// days kept are the zone's the process had then, so each row has days of
// its own.
struct local_minute {
    int year, month, day, hour, minute;
};

struct order_case {
    const char *name;
    const char *zone;
    std::vector<local_minute> met;
};

class files_met_in_order : public ::testing::TestWithParam<order_case> {};

TEST_P(files_met_in_order, each_get_the_c_library_date)
{
    const order_case &c = GetParam();
    std::string differences;
    for (const local_minute &m : c.met)
        differences += difference_from_the_c_library(local_instant(c.zone, m.year, m.month, m.day, m.hour, m.minute));
    EXPECT_EQ(differences, "");
}

INSTANTIATE_TEST_SUITE_P(
    days_kept, files_met_in_order,
    ::testing::Values(
        order_case{"midnight_of_a_cutoff_day_after_the_day_before",
                   "America/New_York",
                   {{1990, 12, 9, 12, 0}, {1990, 12, 10, 0, 0}}},
        order_case{"midnight_east_of_utc_after_the_day_before", "Asia/Tokyo", {{1995, 6, 1, 12, 0}, {1995, 6, 2, 0, 0}}},
        order_case{"midnight_in_utc_after_the_last_minute_before", "UTC0",
                   {{2001, 3, 4, 23, 59}, {2001, 3, 5, 0, 0}, {2001, 3, 4, 0, 0}}}),
    case_name());

}  // namespace
