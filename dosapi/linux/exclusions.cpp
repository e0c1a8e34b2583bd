// exclusions.cpp: host_exclude (host.h): the patterns a run leaves out, matched against each entry as a directory's listing gives it, so that nothing excluded is looked at, counted or opened.
#include "dosapi/linux/directory_read.h"

#include "dosapi/host.h"

#include <fnmatch.h>
#include <stdlib.h>
#include <string.h>

// Set before the first walk and only read after it, by every thread that
// lists: a pattern without a slash is matched against each entry's name,
// one with a slash against its path below the drive's directory.
static char **name_patterns, **path_patterns;
static size_t name_count, path_count;

bool host_exclude(const char *pattern)
{
    bool by_path = strchr(pattern, '/') != 0;
    char ***patterns = by_path ? &path_patterns : &name_patterns;
    size_t *count = by_path ? &path_count : &name_count;
    char *kept = strdup(pattern);
    char **grown = kept ? (char **)realloc(*patterns, (*count + 1) * sizeof(char *)) : 0;
    if (!grown) {
        free(kept);
        return false;
    }
    grown[(*count)++] = kept;
    *patterns = grown;
    return true;
}

static bool path_excluded(const char *directory, size_t length, const char *name, size_t name_length)
{
    char near[1024];
    size_t needed = length + 1 + name_length + 1;
    char *path = needed <= sizeof near ? near : (char *)malloc(needed);
    if (!path)
        return false;
    size_t at = 0;
    if (length) {
        memcpy(path, directory, length);
        path[length] = '/';
        at = length + 1;
    }
    memcpy(path + at, name, name_length + 1);
    bool excluded = false;
    for (size_t i = 0; i < path_count && !excluded; i++)
        excluded = fnmatch(path_patterns[i], path, 0) == 0;
    if (path != near)
        free(path);
    return excluded;
}

// "." and ".." are the directory itself and its parent, never entries to
// leave out.
bool entry_excluded(const entries_read *read, const char *name)
{
    if (!name_count && !path_count)
        return false;
    size_t name_length = strlen(name);
    if (is_dot_entry(name, name_length))
        return false;
    for (size_t i = 0; i < name_count; i++)
        if (fnmatch(name_patterns[i], name, 0) == 0)
            return true;
    return path_count && path_excluded(read->directory_path, read->directory_length, name, name_length);
}
