// local_time.cpp: local times to seconds and back, through the C library and the zone TZ names.
#include "tests/support/local_time.h"

#include <stdlib.h>
#include <time.h>

int64_t local_seconds(int year, int month, int day, int hour, int minute)
{
    struct tm local = {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_isdst = -1;
    return (int64_t)mktime(&local);
}

int64_t local_instant(const char *zone, int year, int month, int day, int hour, int minute)
{
    setenv("TZ", zone, 1);
    tzset();
    return local_seconds(year, month, day, hour, minute);
}

local_day local_day_of(int64_t seconds)
{
    time_t t = (time_t)seconds;
    struct tm local = {};
    localtime_r(&t, &local);
    return local_day(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}
