// volumes.cpp: the sink that keeps each surveyed drive's table as the walk of its directory ends, with what was left unread under it.
#include "survey/host/volumes.h"

#include "survey/host/sinks.h"

#include "dosapi/host.h"

#include <stdlib.h>
#include <string.h>

static volume_record *volume_tables;
static size_t volume_tables_kept;
static size_t unread_before_volume;  // left unread by the volumes before this one

size_t volume_records_kept(void)
{
    return volume_tables_kept;
}

const volume_record &volume_record_of(size_t index)
{
    return volume_tables[index];
}

// Volumes are walked one after the other: what was left unread since the
// last one ended is this one's.
static void keep_volume_table(void *, const walked_directory &directory)
{
    size_t volume = host_volume_count(), unread = host_unread_count();
    if (volume == 0)
        return;
    if (volume > volume_tables_kept) {
        volume_record *grown = (volume_record *)realloc(volume_tables, volume * sizeof(volume_record));
        if (!grown)
            return;
        memset(grown + volume_tables_kept, 0, (volume - volume_tables_kept) * sizeof(volume_record));
        volume_tables = grown;
        volume_tables_kept = volume;
    }
    volume_tables[volume - 1] =
        volume_record{*directory.table, directory.old, unread - unread_before_volume, directory.result == walk_complete};
    unread_before_volume = unread;
}

// What was left unread before the first walk (a directory named that was
// gone before its drive was made) is no volume's.
survey_sink volumes_sink(void)
{
    unread_before_volume = host_unread_count();
    return survey_sink{false, 0, keep_volume_table, 0, 0, 0, 0};
}
