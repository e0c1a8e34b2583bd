// clock.cpp: the clock, and the packed local dates of files, in 64-bit seconds.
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
    return (int64_t)time(0);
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
        *date = pack_date({80, 1, 1});
        *time = 0;
        return;
    }
    if (local.tm_year > 207) {
        *date = pack_date({207, 12, 31});
        *time = (uint16_t)((23 << 11) | (59 << 5) | 29);
        return;
    }
    *date = pack_date({(int16_t)local.tm_year, (int16_t)(local.tm_mon + 1), (int16_t)local.tm_mday});
    *time = (uint16_t)((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}
