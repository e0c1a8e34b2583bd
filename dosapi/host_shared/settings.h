// settings.h: the numeric OSTREL_* settings, each read from the environment as one whole decimal number.
#ifndef DOSAPI_HOST_SHARED_SETTINGS_H
#define DOSAPI_HOST_SHARED_SETTINGS_H

#include <stdint.h>

// True with `value` when the variable `name` is set to a whole decimal
// number (an optional '-', then digits only, up to INT64_MAX); false when it
// is unset, empty or anything else. Each setting keeps its own range, and
// its own way with a value it cannot use: a test hook goes on as if unset,
// OSTREL_THREADS is refused at start.
bool number_setting(const char *name, int64_t *value);

#endif
