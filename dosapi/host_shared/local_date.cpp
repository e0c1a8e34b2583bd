// local_date.cpp: the local calendar date of a time, through the host C library's time zone rules.
#include "dosapi/dosapi.h"

#include <time.h>

void local_date(int64_t seconds, calendar_date *date)
{
    time_t t = (time_t)seconds;
    struct tm local = {};
    localtime_r(&t, &local);  // a year past the C library's range leaves 1900
    date->year = (int16_t)local.tm_year;
    date->month = (int16_t)local.tm_mon;
    date->day = (int16_t)local.tm_mday;
}
