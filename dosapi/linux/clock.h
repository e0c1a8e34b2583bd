// clock.h: the packed local dates of files, as a directory entry holds them.
#ifndef DOSAPI_LINUX_CLOCK_H
#define DOSAPI_LINUX_CLOCK_H

#include "dosapi/dosapi.h"

#include <stdint.h>

// Any thread (the local days it has seen are kept a word each): the local
// date and time of a file's modification time, packed as a directory entry
// holds them.
void packed_local_time(int64_t seconds, packed_date *date, uint16_t *time);
// Whether `date` is the first or the last a packed date holds, to which a
// time outside its years is held.
bool held_date(packed_date date);

#endif
