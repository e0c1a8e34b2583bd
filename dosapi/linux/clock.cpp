// clock.cpp: the clock and local dates, in 64-bit seconds through the C library's time zone.
#include "backend.h"

#include <stdlib.h>
#include <time.h>

// OSTREL_CLOCK, seconds since 1970 UTC, stands in for the clock: a test hook,
// so that tests can run the real program on a date of their choosing.
int64_t current_time(void)
{
    const char *fixed = getenv("OSTREL_CLOCK");
    if (fixed && *fixed) {
        char *end;
        long long seconds = strtoll(fixed, &end, 10);
        if (*end == '\0')
            return seconds;
    }
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

void local_date(int64_t seconds, calendar_date *date)
{
    time_t t = (time_t)seconds;
    struct tm local = {};
    localtime_r(&t, &local);  // a year past the C library's range leaves 1900
    date->year = (int16_t)local.tm_year;
    date->month = (int16_t)local.tm_mon;
    date->day = (int16_t)local.tm_mday;
}

// A packed date holds 1980 to 2107 only. Dates outside are clamped to its
// first or last day, which lands them in the same age bucket they would
// have had: the oldest row, or the newest.
void packed_local_time(int64_t seconds, packed_date *date, uint16_t *time)
{
    time_t t = (time_t)seconds;
    struct tm local;
    if (!localtime_r(&t, &local)) {
        local = tm{};
        local.tm_year = seconds < 0 ? 0 : 1000;
    }
    if (local.tm_year < 80) {
        *date = (packed_date)((1 << 5) | 1);
        *time = 0;
        return;
    }
    if (local.tm_year > 207) {
        *date = (packed_date)((127 << 9) | (12 << 5) | 31);
        *time = (uint16_t)((23 << 11) | (59 << 5) | 29);
        return;
    }
    *date = (packed_date)(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    *time = (uint16_t)((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}
