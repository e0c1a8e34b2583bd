// zone.cpp: a local time zone written in the POSIX form of TZ, and calendar days, for the clock and dates.
#include "dosapi/dos/zone.h"

// Converts between UTC and local seconds by the rules of a parsed TZ text, on top of conversions
// between day numbers and calendar dates. parse_zone walks the text with small readers that each
// return the position after what they took, or null on failure. The conversions then ask
// is_daylight, which has rule_day turn both rules into days of the year in question and compares
// instants in UTC. Nothing is kept between calls: the zone is passed in each time.
int32_t days_from_civil(int32_t year, int32_t month, int32_t day)
{
    // Years counted from March, so that a leap day ends its year.
    year -= month <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // gives era -1 and year_of_era 399, never a negative remainder.
    int32_t era = (year >= 0 ? year : year - 399) / 400;
    int32_t year_of_era = year - era * 400;
    // Months count from March as 0, and (153 * m + 2) / 5 is the days before month m: 0 for March,
    // 31 for April, 61 for May.
    int32_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int32_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

void civil_from_days(int32_t days, int32_t *year, int32_t *month, int32_t *day)
{
    days += 719468;
    int32_t era = (days >= 0 ? days : days - 146096) / 146097;
    int32_t day_of_era = days - era * 146097;
    // Takes out the leap days before dividing by 365. The era's last day, 146096, gives (146096 -
    // 100 + 4 - 1) / 365 = 399; without the last term it would give 400.
    int32_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    int32_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    int32_t shifted_month = (5 * day_of_year + 2) / 153;
    *day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
    *month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    *year = year_of_era + era * 400 + (*month <= 2);
}

int32_t days_of(int64_t seconds)
{
    // The quotient truncates, so a negative remainder means one day earlier: -1 gives quotient 0
    // and day -1.
    int64_t days = seconds / 86400;
    return (int32_t)(seconds % 86400 < 0 ? days - 1 : days);
}

static bool is_leap(int32_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

static const char *read_name(const char *p)
{
    if (*p == '<') {
        while (*p && *p != '>')
            p++;
        return *p ? p + 1 : 0;
    }
    const char *start = p;
    while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'))
        p++;
    return p - start >= 3 ? p : 0;
}

// Stops once the value reaches 1000, so it stays below 10000 and cannot overflow; further digits
// are left for the caller to trip over.
static const char *read_number(const char *p, int32_t *value)
{
    if (*p < '0' || *p > '9')
        return 0;
    *value = 0;
    while (*p >= '0' && *p <= '9' && *value < 1000)
        *value = *value * 10 + (*p++ - '0');
    return p;
}

// [+-]hh[:mm[:ss]] in seconds.
static const char *read_clock(const char *p, int32_t *seconds)
{
    // The sign covers minutes and seconds too: "-5:30" gives -(18000 + 1800) = -19800.
    int32_t sign = 1;
    if (*p == '+' || *p == '-')
        sign = *p++ == '-' ? -1 : 1;
    int32_t hours, minutes = 0, rest = 0;
    if (!(p = read_number(p, &hours)))
        return 0;
    if (*p == ':' && !(p = read_number(p + 1, &minutes)))
        return 0;
    if (*p == ':' && !(p = read_number(p + 1, &rest)))
        return 0;
    *seconds = sign * (hours * 3600 + minutes * 60 + rest);
    return p;
}

static const char *read_rule(const char *p, change_rule *rule)
{
    int32_t a, b, c;
    // Set first, because the assignments below replace the whole rule and carry this default
    // through.
    rule->time = 2 * 3600;
    if (*p == 'M') {
        if (!(p = read_number(p + 1, &a)) || *p != '.' || !(p = read_number(p + 1, &b)) || *p != '.' ||
            !(p = read_number(p + 1, &c)) || a < 1 || a > 12 || b < 1 || b > 5 || c > 6)
            return 0;
        *rule = change_rule{'M', 0, (int16_t)a, (int16_t)b, (int16_t)c, rule->time};
    } else if (*p == 'J') {
        if (!(p = read_number(p + 1, &a)) || a < 1 || a > 365)
            return 0;
        *rule = change_rule{'J', (int16_t)a, 0, 0, 0, rule->time};
    } else {
        if (!(p = read_number(p, &a)) || a > 365)
            return 0;
        *rule = change_rule{'D', (int16_t)a, 0, 0, 0, rule->time};
    }
    if (*p == '/')
        p = read_clock(p + 1, &rule->time);
    return p;
}

bool parse_zone(const char *p, time_zone *result)
{
    // Filled locally, so a failure halfway leaves the caller's zone untouched.
    time_zone z = {};
    if (!(p = read_name(p)) || !(p = read_clock(p, &z.standard_offset)))
        return false;
    if (*p) {
        if (!(p = read_name(p)))
            return false;
        z.has_daylight = true;
        z.daylight_offset = z.standard_offset - 3600;
        if (*p && *p != ',' && !(p = read_clock(p, &z.daylight_offset)))
            return false;
        if (*p == ',') {
            if (!(p = read_rule(p + 1, &z.start)) || *p != ',' || !(p = read_rule(p + 1, &z.end)) || *p)
                return false;
        } else if (*p) {
            return false;
        } else {
            z.start = change_rule{'M', 0, 3, 2, 0, 2 * 3600};
            z.end = change_rule{'M', 0, 11, 1, 0, 2 * 3600};
        }
    }
    *result = z;
    return true;
}

// Days since 1970 of a rule's day in `year`.
static int32_t rule_day(const change_rule &rule, int32_t year)
{
    int32_t first = days_from_civil(year, 1, 1);
    // Day 60 is 1 March in every year, so from there on a leap year adds one.
    if (rule.kind == 'J')
        return first + rule.day - 1 + (is_leap(year) && rule.day >= 60);
    if (rule.kind == 'D')
        return first + rule.day;
    static const int8_t month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int32_t month_first = days_from_civil(year, rule.month, 1);
    int32_t first_weekday = ((month_first + 4) % 7 + 7) % 7;  // 1 January 1970 was a Thursday
    // For M3.2.0 in 2024, 1 March is a Friday (5): (0 - 5 + 7) % 7 + 7 = 9, so 10 March.
    int32_t day = (rule.weekday - first_weekday + 7) % 7 + (rule.week - 1) * 7;
    int32_t length = month_days[rule.month - 1] + (rule.month == 2 && is_leap(year));
    // Week 5 can run past the month: M10.5.0 in 2024 gives 33, stepped back to 26, so 27 October.
    while (day >= length)
        day -= 7;
    return month_first + day;
}

static bool is_daylight(const time_zone &z, int64_t utc)
{
    if (!z.has_daylight)
        return false;
    int32_t year, month, day;
    civil_from_days(days_of(utc - z.standard_offset), &year, &month, &day);
    // The start is a time of standard time, the end one of daylight time.
    int64_t start = (int64_t)rule_day(z.start, year) * 86400 + z.start.time + z.standard_offset;
    int64_t end = (int64_t)rule_day(z.end, year) * 86400 + z.end.time + z.daylight_offset;
    if (start < end)
        return utc >= start && utc < end;
    return !(utc >= end && utc < start);  // the southern hemisphere: daylight across the new year
}

int64_t utc_to_local(const time_zone &z, int64_t utc_seconds)
{
    return utc_seconds - (is_daylight(z, utc_seconds) ? z.daylight_offset : z.standard_offset);
}

int64_t local_to_utc(const time_zone &z, int64_t local_seconds)
{
    // Daylight time is tried first, which settles both odd hours. With EST5EDT, a repeated 1:30
    // becomes 5:30 UTC, before the 6:00 end, and is kept; a skipped 2:30 becomes 6:30 UTC, before
    // the 7:00 start, and falls through to standard time.
    int64_t as_daylight = local_seconds + z.daylight_offset;
    if (z.has_daylight && is_daylight(z, as_daylight))
        return as_daylight;
    return local_seconds + z.standard_offset;
}
