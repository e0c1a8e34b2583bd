// local_time.h: the tests' one way between local calendar times and seconds, under the zone TZ names.
#ifndef TESTS_SUPPORT_LOCAL_TIME_H
#define TESTS_SUPPORT_LOCAL_TIME_H

#include <stdint.h>

#include <tuple>

// Seconds since 1970 UTC of a local time; daylight saving as the zone has it then.
int64_t local_seconds(int year, int month, int day, int hour, int minute = 0);
// The same under `zone`, which becomes the test process's TZ.
int64_t local_instant(const char *zone, int year, int month, int day, int hour, int minute);

// The local year, month (1-12) and day of `seconds`, in that order for comparing.
typedef std::tuple<int, int, int> local_day;
local_day local_day_of(int64_t seconds);

#endif
