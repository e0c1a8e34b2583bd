// search.cpp: find_first, find_next (dosapi.h), host_count_directories_once, host_directory_path (host.h): searches of real directories, each listed by the read-ahead or along the open path, never through a link or a mount not the drive's own.
#include "dosapi/linux/drives.h"
#include "dosapi/linux/entries.h"
#include "dosapi/linux/hard_links.h"
#include "dosapi/linux/keys.h"
#include "dosapi/linux/open_path.h"
#include "dosapi/linux/unread.h"
#include "dosapi/read_ahead/directory_read.h"
#include "dosapi/read_ahead/read_ahead.h"

#include "dosapi/host.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

enum { search_slots = 8 };

// DOS keeps no handle for a search: the record is all a caller holds, and a
// caller may drop a search half-way. So the searches live in a few slots;
// the record holds a slot and that search's number, and when every slot is
// taken the oldest search is closed to make room (a find next on it then
// just ends).
struct search {
    bool active;
    listing *ahead;  // the listing the read-ahead made, or 0: then it is read here
    int fd;        // the directory listed
    bool owns_fd;  // else it is level `level`'s
    size_t level;
    uint32_t number;
    uint8_t mask;
    bool root;          // DOS lists no "." and ".." in a drive's root
    bool mounts_below;  // some mount point lies below: entries are told by mount ID
    int16_t failure;    // the code the listing ends with: an entry could not be looked at
    int error;          // and the errno behind it
    char *path;         // its directory's path, kept once a later find first turns another pattern
    size_t next;  // the next entry of `read` to give
    entries_read read;
};

struct search_key {
    int32_t slot;
    uint32_t number;
};
static_assert(sizeof(search_key) <= record_held_at, "the key stays clear of what show_entry marks");

static search searches[search_slots];
static uint32_t searches_started;

static bool reading_ahead;
static uint16_t path_drive;
static const char *drive_root;
static const char *drive_mount_points;

// A new drive starts from its root, with nothing of the last one kept open;
// so does each walk from the root (`from_root`), which opens the drive's
// directory anew by the path the table resolved: a link swapped in for it
// since the last survey leads nowhere, whether or not a descriptor of the
// old one is still open here or in the read-ahead.
static bool start_drive(uint16_t drive, const char *root, const char *mount_points, const uint64_t *binds,
                        size_t bind_count, bool from_root)
{
    if (drive == path_drive && path_started() && !from_root)
        return true;
    if (reading_ahead)
        read_ahead_stop();
    reading_ahead = false;
    if (!path_restart(root, binds, bind_count))
        return false;
    path_drive = drive;
    drive_root = root;
    drive_mount_points = mount_points;
    return true;
}

// A slash in a name the search gave stands for the backslash a Linux name
// may hold and a DOS name may not.
static char linux_name_byte(char c)
{
    return c == '/' ? '\\' : c;
}

static bool is_pattern(const char *pattern, size_t length)
{
    return length >= 4 && pattern[0] == '\\' && strcmp(pattern + length - 4, "\\*.*") == 0;
}

// The pattern's directory as a Linux path from the drive's root ("a/b",
// "" for the root) in `pattern_directory`: each backslash between names a
// slash, and each slash in a name turned back into the backslash it stands
// for. 0, or the DOS error for a path with an empty name or a "." or "..",
// which would leave the level. A walk mostly goes one level down from the
// last pattern, so the directory part of that pattern is kept as given, and
// only the names after it are turned: a deep walk costs no more per
// directory than a shallow one.
static char *pattern_directory, *given;
static size_t pattern_directory_capacity, given_length, given_turned;

static int16_t pattern_path(const char *pattern, size_t *turned_length)
{
    size_t length = strlen(pattern);
    if (!is_pattern(pattern, length))
        return dos_path_not_found;
    size_t directory = length - 3;  // "\a\b\", the pattern without "*.*"
    if (directory > pattern_directory_capacity) {
        char *grown_directory = (char *)realloc(pattern_directory, directory * 2);
        if (grown_directory)
            pattern_directory = grown_directory;
        char *grown_given = grown_directory ? (char *)realloc(given, directory * 2) : 0;
        if (!grown_given)
            return dos_insufficient_memory;
        given = grown_given;
        pattern_directory_capacity = directory * 2;
    }
    size_t from = 1, used = 0;
    if (given_length && given_length <= directory && memcmp(pattern, given, given_length) == 0) {
        from = given_length;
        used = given_turned;
        if (used)
            pattern_directory[used - 1] = '/';
    }
    given_length = 0;  // until this pattern is turned whole
    // Every name ends at a backslash, the last one at the backslash of "\*.*".
    size_t start = used;
    for (const char *at = pattern + from, *end = pattern + directory; at < end; at++) {
        if (*at != '\\') {
            pattern_directory[used++] = linux_name_byte(*at);
            continue;
        }
        size_t name_length = used - start;
        if (name_length == 0 || name_length >= dos_name_max || is_dot_entry(pattern_directory + start, name_length))
            return dos_path_not_found;
        pattern_directory[used++] = '/';
        start = used;
    }
    memcpy(given + from - 1, pattern + from - 1, directory - from + 1);
    given_length = directory;
    given_turned = used;
    if (used)
        used--;  // the slash after the last name
    pattern_directory[used] = '\0';
    *turned_length = used;
    return 0;
}

// The drive's directory, then the names, one slash after a drive's
// directory of "/" (or of "" for no valid drive).
static char *shown_path;
static size_t shown_path_size;

const char *host_directory_path(uint16_t drive, const char *path, size_t length)
{
    const char *directory = host_drive_directory(drive);
    if (!directory)
        directory = "";
    size_t directory_length = strlen(directory), needed = directory_length + length + 2;
    if (needed > shown_path_size) {
        char *grown = (char *)realloc(shown_path, needed);
        if (!grown)
            return 0;
        shown_path = grown;
        shown_path_size = needed;
    }
    memcpy(shown_path, directory, directory_length);
    size_t at = directory_length;
    // "\NAME\...\": each name after its backslash, the last one's left out.
    for (size_t i = 0; i + 1 < length; i++) {
        if (path[i] != '\\')
            shown_path[at++] = linux_name_byte(path[i]);
        else if (at == 0 || shown_path[at - 1] != '/')
            shown_path[at++] = '/';
    }
    shown_path[at] = '\0';
    return shown_path;
}

// ---- Listing

static void end_search(search *s)
{
    if (!s->active)
        return;
    if (s->ahead)
        read_ahead_done(s->ahead);
    else
        path_give_back(s->owns_fd, s->fd, s->level);
    s->active = false;
}

static search *free_slot(void)
{
    search *oldest = &searches[0];
    for (search &s : searches) {
        if (!s.active)
            return &s;
        if (s.number < oldest->number)
            oldest = &s;
    }
    end_search(oldest);
    return oldest;
}

static void note_failure(search *s, int16_t code, int error)
{
    if (failure_outweighs(code, s->failure)) {
        s->failure = code;
        s->error = error;
    }
}

// An entry looked at: 1 when it goes to the caller, with the record filled;
// 0 when it is passed over; -1 when the search ends at once, for want of
// memory to tell a hard link met before (`failure` then says so).
static int report_entry(search *s, const shown_entry &shown, const char *name, find_record *record)
{
    if (s->root && shown.kind == entry_dot)
        return 0;
    if (shown.linked) {
        int first = first_link(shown.device, shown.inode);
        if (first < 0) {
            s->failure = dos_insufficient_memory;
            s->error = ENOMEM;
            end_search(s);
            return -1;
        }
        if (first == 0)
            return 0;
    }
    int16_t shown_as = show_entry(shown, name, s->mask, record);
    if (shown_as > 0)
        note_failure(s, shown_as, ENAMETOOLONG);
    return shown_as == 0;
}

// The directory a search lists, from the drive's root, "a/b": the open
// path's level of it, or, once a later find first has turned another
// pattern, the part of the search's own copy of its path below the root.
static void search_directory(const search *s, const char **path, size_t *length)
{
    if (!s->path) {
        path_of_level(s->level, path, length);
        return;
    }
    const char *below = s->path + strlen(drive_root);
    if (*below == '/')
        below++;
    *path = below;
    *length = strlen(below);
}

static bool fill_next(search *s, find_record *record)
{
    if (s->ahead) {
        shown_entry shown;
        const char *name;
        while (listing_next(s->ahead, &shown, &name))
            if (int reported = report_entry(s, shown, name, record))
                return reported > 0;
        note_failure(s, listing_failure(s->ahead), listing_error(s->ahead));
        end_search(s);
        return false;
    }
    for (;;) {
        while (s->next < s->read.count) {
            const looked_entry &entry = s->read.entries[s->next++];
            if (entry.looked > 0)
                note_failure(s, entry.looked, entry.error);
            if (entry.looked == 0)
                if (int reported = report_entry(s, entry.shown, entry.name, record))
                    return reported > 0;
        }
        search_directory(s, &s->read.directory_path, &s->read.directory_length);
        long got = read_and_look(s->fd, &s->read, s->mounts_below, path_root_mount());
        if (got <= 0) {
            if (got < 0)
                note_failure(s, dos_error(errno), errno);
            end_search(s);
            return false;
        }
        s->next = 0;
    }
}

// The directory of the pattern last turned, as a host path.
static char *pattern_directory_on_host(void)
{
    size_t root_length = strlen(drive_root), length = strlen(pattern_directory);
    bool slash = length && root_length && drive_root[root_length - 1] != '/';
    char *path = (char *)malloc(root_length + slash + length + 1);
    if (!path)
        return 0;
    memcpy(path, drive_root, root_length);
    if (slash)
        path[root_length] = '/';
    memcpy(path + root_length + slash, pattern_directory, length + 1);
    return path;
}

// A search's directory is `pattern_directory` until the next find first
// turns another pattern: a search still going on then keeps a copy of its
// own. A walk ends each listing before it starts the next, so it never
// needs one.
static void keep_search_paths(void)
{
    for (search &s : searches)
        if (s.active && !s.path)
            s.path = pattern_directory_on_host();
}

static void forget_search_path(search *s)
{
    free(s->path);
    s->path = 0;
}

static int16_t listing_end(search *s)
{
    if (!s->failure)
        return dos_no_more_files;
    keep_unread(s->path ? s->path : pattern_directory_on_host(), s->failure, s->error);
    s->path = 0;
    return s->failure;
}

// A find first that failed before its listing started.
static int16_t unread_here(int16_t code, int error)
{
    keep_unread(pattern_directory_on_host(), code, error);
    return code;
}

static int16_t start_listing(search *s, uint8_t attribute_mask, bool root, find_record *record)
{
    s->number = ++searches_started;
    s->mask = attribute_mask;
    s->root = root;
    s->failure = 0;
    s->error = 0;
    search_key key = {(int32_t)(s - searches), s->number};
    memcpy(record->reserved, &key, sizeof key);
    return fill_next(s, record) ? 0 : listing_end(s);
}

// When each directory counts once in the run: the root of the last walk,
// noted as surveyed when the next walk starts, so that a walk never looks
// for its own root among its directories; and the drives walked, by bit.
static bool counting_once;
static bool last_root_pending;
static uint64_t last_root_device, last_root_inode;
static uint32_t surveyed_drives;

void host_count_directories_once(void)
{
    counting_once = true;
}

// A walk from the root that is to be made: false when the root is, or lies
// below, the directory of a drive surveyed before in the run, however
// either is reached (a bind mount shows a directory elsewhere, and a walk
// up by ".." stops at its mount).
static bool root_not_surveyed_before(int root, uint16_t drive)
{
    if (!counting_once)
        return true;
    if (last_root_pending)
        note_surveyed_root(last_root_device, last_root_inode);
    last_root_pending = false;
    for (uint16_t before = 1; before <= 26; before++)
        if ((surveyed_drives >> before & 1) && drive_inside(drive, before))
            return false;
    surveyed_drives |= 1u << drive;
    struct stat status;
    if (fstat(root, &status) == 0) {
        last_root_pending = true;
        last_root_device = status.st_dev;
        last_root_inode = status.st_ino;
    }
    return true;
}

static int16_t search_first(const char *pattern, uint8_t attribute_mask, find_record *record)
{
    const char *root, *mount_points;
    const uint64_t *binds;
    size_t bind_count;
    uint16_t drive = current_drive_root(&root, &mount_points, &binds, &bind_count);
    if (!drive)
        return dos_invalid_drive;
    keep_search_paths();
    size_t directory_length;
    int16_t code = pattern_path(pattern, &directory_length);
    if (code != 0)
        return code;
    if (!start_drive(drive, root, mount_points, binds, bind_count, directory_length == 0))
        return dos_insufficient_memory;
    if (directory_length == 0)
        note_volume(drive);
    // Each walk from the root starts the read-ahead anew; the directories
    // below are then mostly listed already when the walk gets to them.
    int root_fd;
    if (directory_length == 0 && path_open_root(&root_fd) == 0) {
        if (!root_not_surveyed_before(root_fd, drive))
            return dos_no_more_files;
        reading_ahead = read_ahead_start(root_fd, drive_root, drive_mount_points, path_root_mount());
    }
    if (listing *ahead = reading_ahead ? read_ahead_take(pattern_directory, directory_length) : 0) {
        search *s = free_slot();
        forget_search_path(s);
        s->active = true;
        s->ahead = ahead;
        return start_listing(s, attribute_mask, directory_length == 0, record);
    }
    code = path_follow(pattern_directory, directory_length);
    if (code != 0)
        return unread_here(code, errno);
    search *s = free_slot();
    forget_search_path(s);
    code = path_lend(&s->owns_fd, &s->fd, &s->level);
    if (code != 0)
        return unread_here(code, errno);
    s->active = true;
    s->ahead = 0;
    s->mounts_below = mount_points_below(drive_mount_points, pattern_directory, directory_length);
    s->next = 0;
    start_reading(&s->read);
    s->read.drive_root = drive_root;
    return start_listing(s, attribute_mask, directory_length == 0, record);
}

static int16_t search_next(find_record *record)
{
    search_key key;
    memcpy(&key, record->reserved, sizeof key);
    if (key.slot < 0 || key.slot >= search_slots)
        return dos_no_more_files;
    search *s = &searches[key.slot];
    if (!s->active || s->number != key.number)
        return dos_no_more_files;
    return fill_next(s, record) ? 0 : listing_end(s);
}

// A search that needed memory it could not have ends the walk as memory
// running out does: a pause the program's keys must not be spent on.
static int16_t searched(int16_t code)
{
    if (code == dos_insufficient_memory)
        note_memory_ran_out();
    return code;
}

int16_t find_first(const char *pattern, uint8_t attribute_mask, find_record *record)
{
    return searched(search_first(pattern, attribute_mask, record));
}

int16_t find_next(find_record *record)
{
    return searched(search_next(record));
}
