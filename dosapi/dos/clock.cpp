// clock.cpp: DOS's local clock as seconds since 1970 UTC, and the local date of such seconds.
#include "dosapi/dos/backend.h"
#include "dosapi/dos/zone.h"

// TZ from the program's environment, read once; UTC when unset or unreadable.
static const time_zone &local_zone(void)
{
    static time_zone zone;
    static bool zone_read;
    if (!zone_read) {
        zone_read = true;
        char text[64];
        if (!environment_value("TZ", text, sizeof text) || !parse_zone(text, &zone))
            zone = time_zone{};
    }
    return zone;
}

struct dos_date {
    uint16_t year;
    uint16_t month_day;  // month in the high byte
};

static dos_date read_date(void)
{
    // INT 21h 2Ah: CX = year, DH = month, DL = day, AL = weekday; no carry.
    interrupt_registers r = {0x2a00, 0, 0, 0};
    dos_call(&r);
    return dos_date{r.cx, r.dx};
}

static int32_t read_time_of_day(void)
{
    // INT 21h 2Ch: CH = hour, CL = minute, DH = second, DL = hundredths; no carry.
    interrupt_registers r = {0x2c00, 0, 0, 0};
    dos_call(&r);
    return (int32_t)(r.cx >> 8) * 3600 + (r.cx & 0xff) * 60 + (r.dx >> 8);
}

int64_t current_time(void)
{
    // Date and time are two calls: a midnight between them is seen by
    // reading the date again, and then the time once more.
    dos_date date = read_date();
    int32_t seconds = read_time_of_day();
    dos_date again = read_date();
    if (again.year != date.year || again.month_day != date.month_day) {
        date = again;
        seconds = read_time_of_day();
    }
    int32_t days = days_from_civil(date.year, date.month_day >> 8, date.month_day & 0xff);
    return local_to_utc(local_zone(), (int64_t)days * 86400 + seconds);
}

void local_date(int64_t seconds, calendar_date *date)
{
    int32_t year, month, day;
    civil_from_days(days_of(utc_to_local(local_zone(), seconds)), &year, &month, &day);
    date->year = (int16_t)(year - 1900);
    date->month = (int16_t)(month - 1);
    date->day = (int16_t)day;
}
