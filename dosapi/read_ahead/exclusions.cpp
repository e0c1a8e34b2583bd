// exclusions.cpp: host_exclude, host_file_left_out (host.h): the patterns a run leaves out, matched against each entry as a directory's listing gives it, so that nothing excluded is looked at, counted or opened.
#include "dosapi/read_ahead/exclusions.h"

#include "dosapi/host.h"
#include "dosapi/host_shared/settings.h"
#include "dosapi/read_ahead/directory_read.h"

#include <dirent.h>
#include <fnmatch.h>
#include <stdlib.h>
#include <string.h>

// What a pattern is matched against: the entry's name, its path below the
// drive's directory ("a/b"), or its whole path as the rows show it.
enum pattern_subject : uint8_t { subject_name, subject_below, subject_whole };
struct exclusion_pattern {
    char *text;
    pattern_subject subject;
    bool directories_only;
};

// Set before the first walk and only read after it, by every thread that
// lists. The patterns matched against a name come first, so that an entry
// they leave out costs no path.
static exclusion_pattern *patterns;
static size_t pattern_count, name_pattern_count;
static bool whole_paths;  // some pattern needs the drive's directory in the path

// OSTREL_EXCLUDE_MEMORY=0, a test hook, leaves the matching no memory for a
// path longer than its own buffer, so that tests can see what the walk does
// then.
static bool no_memory_past_the_buffer;

bool host_exclude(const char *given)
{
    exclusion_pattern added = {0, subject_name, false};
    const char *text = given;
    if (*text == '/') {
        added.subject = subject_whole;
    } else if (text[0] == '.' && text[1] == '/') {
        added.subject = subject_below;
        text += 2;
    }
    // A path never ends in a slash: one there asks for directories only.
    size_t length = strlen(text);
    for (; length && text[length - 1] == '/'; length--)
        added.directories_only = true;
    if (added.subject == subject_name && memchr(text, '/', length))
        added.subject = subject_below;
    added.text = strndup(text, length);
    exclusion_pattern *grown =
        added.text ? (exclusion_pattern *)realloc(patterns, (pattern_count + 1) * sizeof *patterns) : 0;
    if (!grown) {
        free(added.text);
        return false;
    }
    patterns = grown;
    size_t at = added.subject == subject_name ? name_pattern_count++ : pattern_count;
    memmove(patterns + at + 1, patterns + at, (pattern_count - at) * sizeof *patterns);
    patterns[at] = added;
    pattern_count++;
    whole_paths = whole_paths || added.subject == subject_whole;
    int64_t hook;
    no_memory_past_the_buffer = number_setting("OSTREL_EXCLUDE_MEMORY", &hook) && hook == 0;
    return true;
}

// The entry's path in `path`, from `near` when it fits, else from the heap:
// below the drive's directory from `*below`, and from the drive's directory
// itself when a pattern needs the whole. The drive's directory is kept
// without a slash at its end, so that the whole path of an entry of "/"
// has one slash before its first name, as the rows show it. False when no
// memory is left for it.
// Where an entry is: its directory from the drive's root ("a/b", "" for
// the root), and the drive's directory.
struct entry_place {
    const char *directory_path;
    size_t directory_length;
    const char *drive_root;
};

static bool build_path(const entry_place *read, const char *name, size_t name_length, char *near, size_t near_size,
                       char **path, const char **below)
{
    size_t root_length = 0;
    if (whole_paths) {
        root_length = strlen(read->drive_root);
        while (root_length && read->drive_root[root_length - 1] == '/')
            root_length--;
    }
    size_t at = whole_paths ? root_length + 1 : 0, length = read->directory_length;
    size_t needed = at + length + 1 + name_length + 1;
    *path = needed <= near_size ? near : no_memory_past_the_buffer ? 0 : (char *)malloc(needed);
    if (!*path)
        return false;
    if (whole_paths) {
        memcpy(*path, read->drive_root, root_length);
        (*path)[root_length] = '/';
    }
    *below = *path + at;
    if (length) {
        memcpy(*path + at, read->directory_path, length);
        (*path)[at + length] = '/';
        at += length + 1;
    }
    memcpy(*path + at, name, name_length + 1);
    return true;
}

// "." and ".." are the directory itself and its parent, never entries to
// leave out. A pattern for directories only passes over what the listing
// says is no directory, and leaves the call to the look at the entry when
// the listing gives no type.
static int place_exclusion(const entry_place *read, const char *name, unsigned char type)
{
    if (!pattern_count)
        return entry_kept;
    size_t name_length = strlen(name);
    if (is_dot_entry(name, name_length))
        return entry_kept;
    bool may_be_directory = type == DT_DIR || type == DT_UNKNOWN;
    int found = entry_kept;
    char near[1024], *path = 0;
    const char *below = 0;
    for (size_t i = 0; i < pattern_count && found != entry_left_out; i++) {
        const exclusion_pattern &p = patterns[i];
        if (p.directories_only && (!may_be_directory || found == entry_left_out_if_directory))
            continue;
        bool built = p.subject == subject_name || path ||
                     build_path(read, name, name_length, near, sizeof near, &path, &below);
        if (!built) {
            found = exclusion_out_of_memory;
            break;
        }
        const char *subject = p.subject == subject_name ? name : p.subject == subject_below ? below : path;
        if (fnmatch(p.text, subject, 0) == 0)
            found = p.directories_only && type == DT_UNKNOWN ? entry_left_out_if_directory : entry_left_out;
    }
    if (path != near)
        free(path);
    return found;
}

int entry_exclusion(const entries_read *read, const char *name, unsigned char type)
{
    entry_place place = {read->directory_path, read->directory_length, read->drive_root};
    return place_exclusion(&place, name, type);
}

bool host_file_left_out(const char *drive_directory, const char *below, const char *name)
{
    entry_place place = {below, strlen(below), drive_directory};
    return place_exclusion(&place, name, DT_REG) == entry_left_out;
}
