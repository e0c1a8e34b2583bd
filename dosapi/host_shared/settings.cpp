// settings.cpp: one reading of a numeric setting, so that no two settings take different text for the same number.
#include "dosapi/host_shared/settings.h"

#include <stdlib.h>

bool number_setting(const char *name, int64_t *value)
{
    const char *text = getenv(name);
    if (!text)
        return false;
    bool negative = *text == '-';
    const char *digits = text + negative;
    if (!*digits)
        return false;
    int64_t magnitude = 0;
    for (const char *at = digits; *at; at++) {
        if (*at < '0' || *at > '9')
            return false;
        int digit = *at - '0';
        if (magnitude > (INT64_MAX - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    *value = negative ? -magnitude : magnitude;
    return true;
}
