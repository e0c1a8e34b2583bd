// zone_test.cpp: the DOS backend's reading of TZ and its local times against the host C library's, zone by zone.
#include "dosapi/dos/zone.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

namespace {

using ::operator<<;  // a row shows as its name

struct zone_row {
    const char *name;
    const char *text;       // as DOS is given it
    const char *host_text;  // the same zone as the C library reads it
};

class zone_against_host : public ::testing::TestWithParam<zone_row> {};

// Instants from 1975 to 2110 about every 11 hours, so every time of day and
// every change of every year is passed: local time equals the C library's,
// and local time goes back to the same instant wherever it is unambiguous.
TEST_P(zone_against_host, local_times_equal_the_c_library)
{
    const zone_row &row = GetParam();
    time_zone zone = {};
    ASSERT_TRUE(parse_zone(row.text, &zone));
    setenv("TZ", row.host_text, 1);
    tzset();
    int mismatches = 0;
    for (int64_t t = 157766400; t < 4417977600 && mismatches < 5; t += 11 * 3600 + 17 * 60) {
        time_t host = (time_t)t;
        struct tm local;
        ASSERT_NE(localtime_r(&host, &local), nullptr);
        int64_t expected = t + local.tm_gmtoff;
        if (utc_to_local(zone, t) != expected) {
            ADD_FAILURE() << "at " << t << ": " << utc_to_local(zone, t) << " for " << expected;
            mismatches++;
        }
        // Two hours either side in the same offset: no change is near.
        struct tm before, after;
        time_t earlier = host - 7200, later = host + 7200;
        localtime_r(&earlier, &before);
        localtime_r(&later, &after);
        if (before.tm_gmtoff == local.tm_gmtoff && after.tm_gmtoff == local.tm_gmtoff &&
            local_to_utc(zone, expected) != t) {
            ADD_FAILURE() << "local " << expected << " back to " << local_to_utc(zone, expected) << " for " << t;
            mismatches++;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    zones, zone_against_host,
    ::testing::Values(
        zone_row{"utc", "UTC0", "UTC0"},
        zone_row{"us_rules_of_1990", "EST5EDT,M4.1.0,M10.5.0", "EST5EDT,M4.1.0,M10.5.0"},
        zone_row{"names_alone", "EST5EDT", "EST5EDT,M3.2.0,M11.1.0"},
        zone_row{"central_europe", "CET-1CEST,M3.5.0,M10.5.0/3", "CET-1CEST,M3.5.0,M10.5.0/3"},
        zone_row{"southern", "AEST-10AEDT,M10.1.0,M4.1.0/3", "AEST-10AEDT,M10.1.0,M4.1.0/3"},
        zone_row{"quoted_names_and_minutes", "<+0530>-5:30", "<+0530>-5:30"},
        zone_row{"half_hour_daylight", "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0"},
        zone_row{"julian_days_and_seconds", "EST+5EDT+4,J60/2:00,J300/01:30:15", "EST+5EDT+4,J60/2:00,J300/01:30:15"},
        zone_row{"zero_based_days", "EST5EDT,59,300/3", "EST5EDT,59,300/3"},
        zone_row{"negative_change_times", "<-02>2<-01>,M3.5.0/-1,M10.5.0/0", "<-02>2<-01>,M3.5.0/-1,M10.5.0/0"},
        zone_row{"last_week_of_february", "XST3XDT,M2.5.0,M11.5.6", "XST3XDT,M2.5.0,M11.5.6"}),
    case_name());

// A text that is not a zone is refused, so the clock stays in UTC.
TEST(zone_text, that_is_not_a_zone_is_refused)
{
    for (const char *text : {"", "5", "EST", "E5", "EST5EDT,M13.1.0,M10.5.0", "EST5EDT,M3.2.0", "EST5EDT,M3.2.0,",
                             "EST5EDT,J0,J300", "EST5EDT,366,1", "<EST5", "EST5EDT;"}) {
        time_zone zone = {};
        EXPECT_FALSE(parse_zone(text, &zone)) << text;
    }
}

// Days since 1970 both ways over the whole range a packed date and the clock use, and past it.
TEST(civil_days, go_both_ways_from_1600_to_2400)
{
    for (int32_t days = days_from_civil(1600, 1, 1); days <= days_from_civil(2400, 12, 31); days++) {
        int32_t year, month, day;
        civil_from_days(days, &year, &month, &day);
        ASSERT_EQ(days_from_civil(year, month, day), days) << year << "-" << month << "-" << day;
        time_t noon = (time_t)days * 86400 + 43200;
        struct tm utc;
        gmtime_r(&noon, &utc);
        ASSERT_EQ(year, utc.tm_year + 1900);
        ASSERT_EQ(month, utc.tm_mon + 1);
        ASSERT_EQ(day, utc.tm_mday);
    }
    EXPECT_EQ(days_of(-1), -1);
    EXPECT_EQ(days_of(-86400), -1);
    EXPECT_EQ(days_of(86399), 0);
}

}  // namespace
