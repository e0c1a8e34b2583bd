// zone.h: a local time zone in the POSIX form of TZ, and calendar days, in plain C++ the host tests too.
#ifndef DOSAPI_DOS_ZONE_H
#define DOSAPI_DOS_ZONE_H

#include <stdint.h>

// TZ as POSIX writes it: a name, the offset west of UTC, and for daylight
// saving its name, its offset (an hour less by default) and the rules of
// its start and end, each a day of the year and a local time ("EST5EDT",
// "CET-1CEST,M3.5.0,M10.5.0/3", "<+0530>-5:30"). Names without rules take
// the usual ones, M3.2.0,M11.1.0. A zone of all zeros is UTC.
struct change_rule {
    char kind;       // 'J': day 1-365 without 29 February; 'D': day 0-365; 'M': month, week, weekday
    int16_t day;     // J and D
    int16_t month;   // M: 1-12
    int16_t week;    // M: 1-5, 5 the last
    int16_t weekday; // M: 0 = Sunday
    int32_t time;    // seconds after local midnight
};

struct time_zone {
    int32_t standard_offset;  // seconds to add to standard time for UTC
    int32_t daylight_offset;
    bool has_daylight;
    change_rule start, end;
};

// Reads a zone; false when the text is not one, `zone` left as it was.
bool parse_zone(const char *text, time_zone *zone);
// Seconds since 1970 of the same instant in UTC and in local time. A local
// time the change to daylight saving skips counts as standard time; one the
// change back repeats counts as its daylight-saving first pass.
int64_t utc_to_local(const time_zone &zone, int64_t utc_seconds);
int64_t local_to_utc(const time_zone &zone, int64_t local_seconds);

// Days since 1 January 1970 of a date (month 1-12), and back.
int32_t days_from_civil(int32_t year, int32_t month, int32_t day);
void civil_from_days(int32_t days, int32_t *year, int32_t *month, int32_t *day);
// The day of `seconds` since 1970, rounding down.
int32_t days_of(int64_t seconds);

#endif
