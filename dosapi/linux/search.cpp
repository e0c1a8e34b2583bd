// search.cpp: find_first/find_next over real directories, each opened below its parent, never through a link or a mount.
#include "dosapi/linux/walk.h"
#include "dosapi/linux/terminal.h"

#include "dosapi/host.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- Descriptors
//
// The path being walked is kept open level by level, so that each directory
// is opened relative to its parent: no path is ever resolved from the
// drive's root again, however deep, and no link or mount point on the way
// can be followed. The levels and the searches together hold at most the
// search's share of the walk's descriptors. A level beyond it gives up its
// descriptor, the shallowest first, and is opened again from the nearest
// open level when it is needed. The root never gives up its own: it would
// be opened again by path, and a link swapped in for the drive's directory
// would then end the walk half-way, only without threads (the read-ahead
// keeps a descriptor of its own).

static int descriptors_open;

static int budget(void)
{
    return walk_descriptors().search;
}

// ---- The open path: level 0 is the drive's root, level i its i-th directory.

struct level {
    size_t end;   // where the level's name ends in path_text ("a/b/c": names joined by '/')
    int fd;       // -1 while closed to stay within the budget
    int lent_to;  // the search slot listing through this descriptor, or -1
    bool listed;  // read to some position already: a new listing starts it over
};

static uint16_t path_drive;
static const char *drive_root;
static const char *drive_mount_points;
static drive_mount root_mount;
static level *levels;
static size_t level_count, level_capacity;
// Every level between the root and this one is closed: a deep walk keeps
// only the root and its deepest levels open, and the shallowest open one
// below the root is then found without passing over every closed one again.
static size_t shallowest_open;
static char *path_text;
static size_t path_capacity;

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

static search searches[search_slots];
static uint32_t searches_started;

static void close_counted(int fd)
{
    close(fd);
    descriptors_open--;
}

// A level that gives up its descriptor while a search lists through it
// hands the descriptor over to that search.
static void close_level(size_t index)
{
    level &l = levels[index];
    if (l.fd < 0)
        return;
    if (l.lent_to >= 0)
        searches[l.lent_to].owns_fd = true;
    else
        close_counted(l.fd);
    l.fd = -1;
    l.lent_to = -1;
    l.listed = false;
}

static void truncate_path(size_t count)
{
    for (size_t i = count; i < level_count; i++)
        close_level(i);
    level_count = count;
    if (shallowest_open > count)
        shallowest_open = count;
}

static void level_opened(size_t index, int fd)
{
    levels[index].fd = fd;
    if (fd >= 0 && index < shallowest_open)
        shallowest_open = index;
}

// Frees one descriptor when the budget is spent: the shallowest level's
// below the root, but never `keep`'s. False when there was none to give.
static bool make_room(size_t keep, bool always)
{
    if (!always && descriptors_open < budget())
        return true;
    if (shallowest_open < 1)
        shallowest_open = 1;
    while (shallowest_open < level_count && levels[shallowest_open].fd < 0)
        shallowest_open++;
    for (size_t i = shallowest_open; i < level_count; i++) {
        if (i != keep && levels[i].fd >= 0 && levels[i].lent_to < 0) {
            close_level(i);
            return true;
        }
    }
    return false;
}

// Opens `name` below level `parent` (the root itself when `name` is 0),
// within the budget; out of descriptors, it frees one and tries again.
static int open_counted(size_t parent, const char *name)
{
    make_room(parent, false);
    for (;;) {
        int fd = name ? open_below(levels[parent].fd, name)
                      : open_drive_root(drive_root);
        if (fd >= 0) {
            descriptors_open++;
            return fd;
        }
        if ((errno != EMFILE && errno != ENFILE) || !make_room(parent, true))
            return -1;
    }
}

// Where level `index`'s name starts in path_text: after the slash that ends
// the level above, level 1's at the start.
static size_t level_start(size_t index)
{
    return index <= 1 ? 0 : levels[index - 1].end + 1;
}

static void level_name(size_t index, char *name)
{
    size_t start = level_start(index);
    memcpy(name, path_text + start, levels[index].end - start);
    name[levels[index].end - start] = '\0';
}

// Level `index` open again: from the nearest open level above it, one
// directory at a time, as it was opened the first time.
static int16_t open_level(size_t index)
{
    if (levels[index].fd >= 0)
        return 0;
    size_t from = index;
    while (from > 0 && levels[from].fd < 0)
        from--;
    if (levels[from].fd < 0) {
        level_opened(0, open_counted(0, 0));
        if (levels[0].fd < 0)
            return dos_error(errno);
        mount_of(levels[0].fd, &root_mount);
    }
    char name[dos_name_max];
    for (size_t i = from + 1; i <= index; i++) {
        level_name(i, name);
        level_opened(i, open_counted(i - 1, name));
        if (levels[i].fd < 0)
            return dos_error(errno);
    }
    return 0;
}

static bool reserve_path(size_t levels_needed, size_t text_needed)
{
    if (levels_needed > level_capacity) {
        size_t capacity = levels_needed * 2;
        level *grown = (level *)realloc(levels, capacity * sizeof(level));
        if (!grown)
            return false;
        levels = grown;
        level_capacity = capacity;
    }
    if (text_needed > path_capacity) {
        size_t capacity = text_needed * 2;
        char *grown = (char *)realloc(path_text, capacity);
        if (!grown)
            return false;
        path_text = grown;
        path_capacity = capacity;
    }
    return true;
}

static bool reading_ahead;

// A new drive starts from its root, with nothing of the last one kept open;
// so does each walk from the root (`from_root`), which opens the drive's
// directory anew by the path the table resolved: a link swapped in for it
// since the last survey leads nowhere, whether or not a descriptor of the
// old one is still open here or in the read-ahead.
static bool start_drive(uint16_t drive, const char *root, const char *mount_points, bool from_root)
{
    if (drive == path_drive && level_count > 0 && !from_root)
        return true;
    if (reading_ahead)
        read_ahead_stop();
    reading_ahead = false;
    truncate_path(0);
    if (!reserve_path(1, 1))
        return false;
    path_drive = drive;
    drive_root = root;
    drive_mount_points = mount_points;
    levels[0] = level{0, -1, -1, false};
    level_count = 1;
    return true;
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
            pattern_directory[used++] = *at == '/' ? '\\' : *at;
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

// The length of the open path's text below the drive's root.
static size_t top_path_length(void)
{
    return level_count > 1 ? levels[level_count - 1].end : 0;
}

// The open path made to be `pattern_directory`; 0, or the DOS error. The
// open path's text is a Linux path as `pattern_directory` is, so the levels
// the two share (and that stay open) are told by comparing the texts.
static int16_t follow_pattern_directory(size_t directory_length)
{
    // The walk mostly goes one level down from the open path, and then it
    // shares all of it: one comparison, however deep.
    size_t depth = 1, top = top_path_length();
    if (level_count > 1 && top <= directory_length &&
        (top == directory_length || pattern_directory[top] == '/') && memcmp(path_text, pattern_directory, top) == 0)
        depth = level_count;
    while (depth < level_count) {
        size_t start = level_start(depth), end = levels[depth].end;
        if (end > directory_length || (end < directory_length && pattern_directory[end] != '/') ||
            memcmp(path_text + start, pattern_directory + start, end - start) != 0)
            break;
        depth++;
    }
    truncate_path(depth);
    char name[dos_name_max];
    for (size_t start = level_start(depth); start < directory_length; depth++) {
        const char *slash = (const char *)memchr(pattern_directory + start, '/', directory_length - start);
        size_t name_length = slash ? (size_t)(slash - pattern_directory - start) : directory_length - start;
        memcpy(name, pattern_directory + start, name_length);
        name[name_length] = '\0';
        if (!reserve_path(depth + 1, start + name_length + 1))
            return dos_insufficient_memory;
        int16_t code = open_level(depth - 1);
        if (code != 0)
            return code;
        int fd = open_counted(depth - 1, name);
        if (fd < 0)
            return dos_error(errno);
        if (depth > 1)
            path_text[start - 1] = '/';
        memcpy(path_text + start, name, name_length);
        levels[depth] = level{start + name_length, -1, -1, false};
        level_opened(depth, fd);
        level_count = depth + 1;
        start += name_length + 1;
    }
    return 0;
}

// ---- Listing

static void end_search(search *s)
{
    if (!s->active)
        return;
    if (s->ahead)
        listing_free(s->ahead);
    else if (s->owns_fd)
        close_counted(s->fd);
    else
        levels[s->level].lent_to = -1;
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
    if (!s->failure) {
        s->failure = code;
        s->error = error;
    }
}

// An entry looked at: 1 when it goes to the caller, with the record filled;
// 0 when it is passed over; -1 when the search ends at once, for want of
// memory to tell a hard link met before (`failure` then says so).
static int report_entry(search *s, const entry_facts &facts, const char *name, find_record *record)
{
    if (s->root && facts.kind == entry_dot)
        return 0;
    if (facts.linked) {
        int first = first_link(facts.device, facts.inode);
        if (first < 0) {
            s->failure = dos_insufficient_memory;
            s->error = ENOMEM;
            end_search(s);
            return -1;
        }
        if (first == 0)
            return 0;
    }
    int16_t filled = fill_record(facts, name, s->mask, record);
    if (filled > 0)
        note_failure(s, filled, ENAMETOOLONG);
    return filled == 0;
}

// The directory a search lists, from the drive's root, "a/b": the open
// path's level of it, or, once a later find first has turned another
// pattern, the part of the search's own copy of its path below the root.
static void search_directory(const search *s, const char **path, size_t *length)
{
    if (!s->path) {
        *path = path_text;
        *length = s->level ? levels[s->level].end : 0;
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
    const char *name;
    entry_facts facts;
    if (s->ahead) {
        while (listing_next(s->ahead, &name, &facts))
            if (int reported = report_entry(s, facts, name, record))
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
                if (int reported = report_entry(s, entry.facts, entry.name, record))
                    return reported > 0;
        }
        search_directory(s, &s->read.directory_path, &s->read.directory_length);
        long got = read_and_look(s->fd, &s->read, s->mounts_below, root_mount);
        if (got <= 0) {
            if (got < 0)
                note_failure(s, dos_error(errno), errno);
            end_search(s);
            return false;
        }
        s->next = 0;
    }
}

// ---- What could not be read: kept for the program to name after the run

struct unread_directory {
    char *path;
    char *reason;
};
static unread_directory *unread_list;
static size_t unread_total;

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

// Takes `path` (0 when there was no memory for it: then only counted).
// Memory that ran out is no directory left unread: the report says that
// the drive could not be surveyed completely.
static void keep_unread(char *path, int16_t code, int error)
{
    if (code == dos_insufficient_memory) {
        free(path);
        return;
    }
    if (unread_total == 0)
        unread_list = (unread_directory *)calloc(host_unread_kept, sizeof(unread_directory));
    char *reason = strdup(strerror(error));
    if (unread_list && unread_total < host_unread_kept && path && reason) {
        unread_list[unread_total] = unread_directory{path, reason};
    } else {
        free(path);
        free(reason);
    }
    unread_total++;
}

size_t host_unread_count(void)
{
    return unread_total;
}

void host_unread(size_t index, const char **path, const char **reason)
{
    bool kept = unread_list && index < unread_total && index < host_unread_kept && unread_list[index].path;
    *path = kept ? unread_list[index].path : "";
    *reason = kept ? unread_list[index].reason : "";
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

static uint16_t *volumes;
static size_t volume_total;

size_t host_volume_count(void)
{
    return volume_total;
}

uint16_t host_volume(size_t index)
{
    return index < volume_total ? volumes[index] : 0;
}

static void note_volume(uint16_t drive)
{
    uint16_t *grown = (uint16_t *)realloc(volumes, (volume_total + 1) * sizeof *volumes);
    if (!grown)
        return;
    volumes = grown;
    volumes[volume_total++] = drive;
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
// for its own root among its directories.
static bool counting_once;
static bool last_root_pending;
static uint64_t last_root_device, last_root_inode;

void host_count_directories_once(void)
{
    counting_once = true;
}

// A walk from the root that is to be made: false when the root, or a
// directory above it on its mount, was surveyed before in the run.
static bool root_not_surveyed_before(int root)
{
    if (!counting_once)
        return true;
    if (last_root_pending)
        note_surveyed_root(last_root_device, last_root_inode);
    last_root_pending = false;
    if (surveyed_at_or_above(root))
        return false;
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
    uint16_t drive = current_drive_root(&root, &mount_points);
    if (!drive)
        return dos_invalid_drive;
    keep_search_paths();
    size_t directory_length;
    int16_t code = pattern_path(pattern, &directory_length);
    if (code != 0)
        return code;
    if (!start_drive(drive, root, mount_points, directory_length == 0))
        return dos_insufficient_memory;
    if (directory_length == 0)
        note_volume(drive);
    // Each walk from the root starts the read-ahead anew; the directories
    // below are then mostly listed already when the walk gets to them.
    if (directory_length == 0 && open_level(0) == 0) {
        if (!root_not_surveyed_before(levels[0].fd))
            return dos_no_more_files;
        reading_ahead = read_ahead_start(levels[0].fd, drive_mount_points, root_mount);
    }
    if (listing *ahead = reading_ahead ? read_ahead_take(pattern_directory, directory_length) : 0) {
        search *s = free_slot();
        forget_search_path(s);
        s->active = true;
        s->ahead = ahead;
        return start_listing(s, attribute_mask, directory_length == 0, record);
    }
    code = follow_pattern_directory(directory_length);
    if (code != 0)
        return unread_here(code, errno);
    search *s = free_slot();
    forget_search_path(s);
    size_t top = level_count - 1;
    code = open_level(top);  // a slot freed may have closed it
    if (code != 0)
        return unread_here(code, errno);
    if (levels[top].lent_to < 0) {
        s->fd = levels[top].fd;
        s->owns_fd = false;
        levels[top].lent_to = (int)(s - searches);
        if (levels[top].listed)
            lseek(s->fd, 0, SEEK_SET);
        levels[top].listed = true;
    } else {
        // Another search lists this directory: this one needs a position of its own.
        s->fd = open_counted(top, ".");
        if (s->fd < 0)
            return unread_here(dos_error(errno), errno);
        s->owns_fd = true;
    }
    s->active = true;
    s->ahead = 0;
    s->level = top;
    s->mounts_below = mount_points_below(drive_mount_points, path_text, top_path_length());
    s->next = s->read.count = 0;
    s->read.has_next = false;
    return start_listing(s, attribute_mask, top == 0, record);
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
