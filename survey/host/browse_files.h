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

// The entries directly in the directory `path` that the walk counts as
// files (everything but directories, a link as itself), dated by `clock`
// past the dated row `edge` of bucket_table as the walk dates them, each
// `allocated` space or its length: largest first, equal sizes by name, in
// `*files` (free_old_files gives them back). 0, or the errno of a
// directory that cannot be read (nothing is then listed); an entry gone
// since its directory was listed is passed over.
int read_old_files(const char *path, int edge, host_file_clock clock, bool allocated, old_file **files, size_t *count);
void free_old_files(old_file *files, size_t count);

#endif
