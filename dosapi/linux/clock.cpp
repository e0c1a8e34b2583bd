// clock.cpp: current_time (dosapi.h), host_current_time_ms, host_monotonic_ms and host_file_date (host.h): the clock in 64-bit seconds and in milliseconds, one no setting moves, and the packed local dates of files.
#include "dosapi/linux/clock.h"

#include "dosapi/host.h"
#include "dosapi/host_shared/settings.h"

#include <time.h>

// OSTREL_CLOCK, seconds since 1970 UTC, stands in for the clock: a test hook,
// so that tests can run the real program on a date of their choosing. It
// stands still, at the start of that second.
int64_t host_current_time_ms(void)
{
    int64_t seconds;
    if (number_setting("OSTREL_CLOCK", &seconds))
        return seconds * 1000;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

uint64_t host_monotonic_ms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000 + (uint64_t)now.tv_nsec / 1000000;
}

// The clock stands before 1970 only by OSTREL_CLOCK, a whole second.
int64_t current_time(void)
{
    return host_current_time_ms() / 1000;
}

// A packed date holds 1980 to 2107 only. Dates outside are clamped to its
// first or last day, which lands them in the same age bucket they would
// have had: the oldest row, or the newest.
static void pack_local_time(const struct tm &local, packed_date *date, uint16_t *time)
{
    if (local.tm_year < 80) {
        *date = pack_date({80, 1, 1});
        *time = 0;
        return;
    }
    if (local.tm_year > 207) {
        *date = pack_date({207, 12, 31});
        *time = pack_time(23, 59, 58);
        return;
    }
    *date = pack_date({(int16_t)local.tm_year, (int16_t)(local.tm_mon + 1), (int16_t)local.tm_mday});
    *time = pack_time((int16_t)local.tm_hour, (int16_t)local.tm_min, (int16_t)local.tm_sec);
}

bool held_date(packed_date date)
{
    return date == pack_date({80, 1, 1}) || date == pack_date({207, 12, 31});
}

static bool local_time(int64_t seconds, struct tm *local)
{
    time_t t = (time_t)seconds;
    return localtime_r(&t, local) != 0;
}

// The zone's rules are the C library's, and slow to apply to every file;
// but a local day keeps one date and, but on the days the clocks change, one
// offset from UTC. So each such day seen is kept: where it starts in UTC and
// its packed date. A day on which the offset changes is never kept, nor one
// outside the packed dates' years, and every file of it goes to the C
// library: exact either way. The read-ahead's workers pack the dates of
// the entries they look at, so a kept day is one word, read and written
// whole by any thread: bit 0 set when kept, bits 16-31 the packed date,
// bits 32-63 the start, in seconds from `kept_from`.
enum { days_kept = 4096 };
static uint64_t days[days_kept];

// The earliest local midnight a kept day starts at: 1 January 1980 in a
// zone 14 hours ahead of UTC, or a little before.
static const int64_t kept_from = 315532800 - 2 * 86400;

static int64_t utc_day(int64_t seconds)
{
    return seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
}

static uint64_t &day_slot(int64_t day)
{
    return days[(uint64_t)day % days_kept];
}

// The kept day that holds `seconds`, if any: its midnight lies less than a
// day before, so in this UTC day or the one before. Its start and date.
static bool kept_day(int64_t seconds, int64_t *start, packed_date *date)
{
    int64_t day = utc_day(seconds);
    for (int64_t back = 0; back <= 1; back++) {
        uint64_t kept = __atomic_load_n(&day_slot(day - back), __ATOMIC_RELAXED);
        *start = kept_from + (int64_t)(kept >> 32);
        if ((kept & 1) && seconds >= *start && seconds - *start < 86400) {
            *date = (packed_date)(kept >> 16);
            return true;
        }
    }
    return false;
}

static void keep_day(int64_t seconds, const struct tm &local, packed_date date)
{
    if (local.tm_year < 80 || local.tm_year > 207)
        return;
    int64_t start = seconds - (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
    struct tm first, last;
    // The same date and offset at both ends: no change of the clocks within.
    if (start < kept_from || start - kept_from > (int64_t)UINT32_MAX || !local_time(start, &first) ||
        !local_time(start + 86399, &last) || first.tm_gmtoff != local.tm_gmtoff ||
        last.tm_gmtoff != local.tm_gmtoff || first.tm_mday != local.tm_mday || last.tm_mday != local.tm_mday ||
        first.tm_hour != 0 || first.tm_min != 0 || first.tm_sec != 0)
        return;
    uint64_t kept = (uint64_t)(start - kept_from) << 32 | (uint64_t)date << 16 | 1;
    __atomic_store_n(&day_slot(utc_day(start)), kept, __ATOMIC_RELAXED);
}

// No zone is as much as 25 hours off UTC, so a time two days before
// 1 January 1980 UTC comes before it in every zone and takes the first
// packed date without the C library: directories come here with 0, as
// their dates are never read.
void packed_local_time(int64_t seconds, packed_date *date, uint16_t *time)
{
    struct tm local;
    if (seconds < kept_from) {
        local = tm{};
        pack_local_time(local, date, time);
        return;
    }
    int64_t start;
    if (kept_day(seconds, &start, date)) {
        uint32_t into = (uint32_t)(seconds - start);
        *time = pack_time((int16_t)(into / 3600), (int16_t)(into / 60 % 60), (int16_t)(into % 60));
        return;
    }
    if (local_time(seconds, &local)) {
        pack_local_time(local, date, time);
        keep_day(seconds, local, *date);
        return;
    }
    local = tm{};
    local.tm_year = 1000;
    pack_local_time(local, date, time);
}

packed_date host_file_date(int64_t seconds)
{
    packed_date date;
    uint16_t time;
    packed_local_time(seconds, &date, &time);
    return date;
}
