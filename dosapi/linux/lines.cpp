// lines.cpp: host_write, host_time_text (host.h): a host program's plain lines on standard output and error, and its local time in ISO 8601.
#include "dosapi/linux/terminal.h"

#include "dosapi/host.h"

#include <stdio.h>
#include <time.h>
#include <unistd.h>

void host_write(host_stream stream, const char *bytes, size_t count)
{
    write_all(stream == host_errors ? STDERR_FILENO : STDOUT_FILENO, bytes, count);
}

// The C library's "%z" gives "-0500"; ISO 8601's extended form, the one
// with dashes and colons in the date and time, wants "-05:00".
void host_time_text(int64_t seconds, char out[host_time_text_size])
{
    time_t t = (time_t)seconds;
    struct tm local = {};
    localtime_r(&t, &local);
    long offset = local.tm_gmtoff;
    char sign = offset < 0 ? '-' : '+';
    if (offset < 0)
        offset = -offset;
    snprintf(out, host_time_text_size, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", local.tm_year + 1900,
             local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, sign, offset / 3600,
             offset / 60 % 60);
}
