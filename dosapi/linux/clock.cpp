// clock.cpp: the clock, and the packed local dates of files, in 64-bit seconds.
#include "dosapi/linux/walk.h"

#include "dosapi/linux/settings.h"

#include <time.h>

// OSTREL_CLOCK, seconds since 1970 UTC, stands in for the clock: a test hook,
// so that tests can run the real program on a date of their choosing.
int64_t current_time(void)
{
    int64_t seconds;
    if (number_setting("OSTREL_CLOCK", &seconds))
        return seconds;
    return (int64_t)time(0);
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
// library: exact either way.
struct local_day {
    int64_t start;  // UTC seconds of its local midnight; the day lasts 86,400 seconds
    packed_date date;
    bool kept;
};

enum { days_kept = 4096 };
static local_day days[days_kept];

static int64_t utc_day(int64_t seconds)
{
    return seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
}

static local_day &day_slot(int64_t day)
{
    return days[(uint64_t)day % days_kept];
}

// The kept day that holds `seconds`, if any: its midnight lies less than a
// day before, so in this UTC day or the one before.
static const local_day *kept_day(int64_t seconds)
{
    int64_t day = utc_day(seconds);
    for (int64_t back = 0; back <= 1; back++) {
        const local_day &d = day_slot(day - back);
        if (d.kept && seconds >= d.start && seconds - d.start < 86400)
            return &d;
    }
    return 0;
}

static void keep_day(int64_t seconds, const struct tm &local, packed_date date)
{
    if (local.tm_year < 80 || local.tm_year > 207)
        return;
    int64_t start = seconds - (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
    struct tm first, last;
    // The same date and offset at both ends: no change of the clocks within.
    if (!local_time(start, &first) || !local_time(start + 86399, &last) || first.tm_gmtoff != local.tm_gmtoff ||
        last.tm_gmtoff != local.tm_gmtoff || first.tm_mday != local.tm_mday || last.tm_mday != local.tm_mday ||
        first.tm_hour != 0 || first.tm_min != 0 || first.tm_sec != 0)
        return;
    day_slot(utc_day(start)) = local_day{start, date, true};
}

// No zone is as much as 25 hours off UTC, so a time two days before
// 1 January 1980 UTC comes before it in every zone and takes the first
// packed date without the C library: directories come here with 0, as
// their dates are never read.
static const int64_t surely_before_1980 = 315532800 - 2 * 86400;

void packed_local_time(int64_t seconds, packed_date *date, uint16_t *time)
{
    struct tm local;
    if (seconds < surely_before_1980) {
        local = tm{};
        pack_local_time(local, date, time);
        return;
    }
    if (const local_day *d = kept_day(seconds)) {
        uint32_t into = (uint32_t)(seconds - d->start);
        *date = d->date;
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
