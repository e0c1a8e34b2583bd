// volumes.h: each drive surveyed, its whole table and whether everything under it was read, for the documents that give a drive's figures.
#ifndef SURVEY_HOST_VOLUMES_H
#define SURVEY_HOST_VOLUMES_H

#include "survey/host/sinks.h"

#include <stddef.h>

struct volume_record {
    age_table table;
    old_tally old;  // the tally of a cutoff between rows, when the walk keeps one
    size_t unread;  // its directories left unread
    bool complete;  // everything under it was read
};

// The records kept, in host_volume's order: a volume at or past the count
// has none (no memory was left for it) and reads as incomplete.
size_t volume_records_kept(void);
const volume_record &volume_record_of(size_t index);
// The sink that keeps them, from the next walk on.
survey_sink volumes_sink(void);

#endif
