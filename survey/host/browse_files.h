// browse_files.h: a directory's own old files, read from the disk when the browser asks for them.
#ifndef SURVEY_HOST_BROWSE_FILES_H
#define SURVEY_HOST_BROWSE_FILES_H

#include "dosapi/host.h"

#include <stddef.h>
#include <stdint.h>

struct old_file {
    char *name;
    uint64_t size;
    int64_t time;  // by the clock asked for, seconds since 1970 UTC
};

// Which files, and how they are dated and counted, as the walk did.
struct old_files_asked {
    const char *path;       // the directory
    size_t drive_length;    // its first bytes the drive's directory, the rest the path below it
    int edge;               // a dated row of bucket_table, or -1: --older-than's age
    host_file_clock clock;  // the time that dates a file
    bool allocated;         // a file's allocated space, not its length
};

// The entries directly in the directory asked for that the walk counts as
// files (everything but directories, a link as itself, none that the
// patterns leave out), dated past the edge as the walk dates them (at the
// age, before its cutoff by older_time): largest first, equal sizes by
// name, in `*files` (free_old_files gives them back). 0, or the errno of
// a directory that cannot be read (nothing is then listed); an entry gone
// since its directory was listed is passed over.
int read_old_files(const old_files_asked &asked, old_file **files, size_t *count);
void free_old_files(old_file *files, size_t count);

#endif
