// search.cpp: find_first/find_next over real directories, each opened below its parent, never through a link or a mount.
#include "backend.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// ---- Descriptors
//
// The path being walked is kept open level by level, so that each directory
// is opened relative to its parent: no path is ever resolved from the
// drive's root again, however deep, and no link or mount point on the way
// can be followed. The levels and the searches together hold at most a
// budget of descriptors, half the process's limit (at most 64): a level
// beyond it gives up its descriptor, the shallowest first, and is opened
// again from the nearest open level when it is needed.

static int descriptors_open;
static int descriptor_budget;

static int budget(void)
{
    if (!descriptor_budget) {
        struct rlimit limit;
        rlim_t files = getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur / 2 : 32;
        descriptor_budget = files > 64 ? 64 : files < 2 ? 2 : (int)files;
    }
    return descriptor_budget;
}

static bool openat2_missing;

// The directory `name` (one component) below `parent`. openat2 refuses a
// link anywhere and any mount point, the bind mounts of the same file
// system included; where the kernel has no openat2, O_NOFOLLOW refuses the
// link, and the mount points were left out of the listing.
static int open_below(int parent, const char *name)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    if (!openat2_missing) {
        struct open_how how = {};
        how.flags = flags;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV | RESOLVE_BENEATH;
        int fd = (int)syscall(SYS_openat2, parent, name, &how, sizeof how);
        if (fd >= 0 || errno != ENOSYS)
            return fd;
        openat2_missing = true;
    }
    return openat(parent, name, flags);
}

static int16_t dos_error(int error)
{
    switch (error) {
    case EACCES: case EPERM: return dos_access_denied;
    case EMFILE: case ENFILE: return dos_too_many_open_files;
    case ENOMEM: return dos_insufficient_memory;
    case ENOENT: case ENOTDIR: case ELOOP: case EXDEV: case ENAMETOOLONG: case EINVAL: return dos_path_not_found;
    default: return dos_read_fault;
    }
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
static uint64_t root_mount_id;
static bool root_has_mount_id;
static dev_t root_device;
static level *levels;
static size_t level_count, level_capacity;
static char *path_text;
static size_t path_capacity;

enum { search_slots = 8, listing_bytes = 65536 };

// DOS keeps no handle for a search: the record is all a caller holds, and a
// caller may drop a search half-way. So the searches live in a few slots;
// the record holds a slot and that search's number, and when every slot is
// taken the oldest search is closed to make room (a find next on it then
// just ends).
struct search {
    bool active;
    int fd;        // the directory listed
    bool owns_fd;  // else it is level `level`'s
    size_t level;
    uint32_t number;
    uint8_t mask;
    bool root;          // DOS lists no "." and ".." in a drive's root
    bool mounts_below;  // some mount point lies below: entries are told by mount ID
    int16_t failure;    // the code the listing ends with: an entry could not be looked at
    size_t next, filled;
    alignas(8) char buffer[listing_bytes];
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
}

// Frees one descriptor when the budget is spent: the shallowest level's,
// but never `keep`'s. False when there was none to give.
static bool make_room(size_t keep, bool always)
{
    if (!always && descriptors_open < budget())
        return true;
    for (size_t i = 0; i < level_count; i++) {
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
                      : open(drive_root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            descriptors_open++;
            return fd;
        }
        if ((errno != EMFILE && errno != ENFILE) || !make_room(parent, true))
            return -1;
    }
}

static void level_name(size_t index, char *name)
{
    size_t start = index <= 1 ? 0 : levels[index - 1].end + 1;
    memcpy(name, path_text + start, levels[index].end - start);
    name[levels[index].end - start] = '\0';
}

// The root's mount: the mount ID where the kernel tells it, else the device.
static void note_root_mount(int fd)
{
    struct statx status;
    if (statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &status) != 0)
        return;
    root_has_mount_id = status.stx_mask & STATX_MNT_ID;
    root_mount_id = status.stx_mnt_id;
    root_device = makedev(status.stx_dev_major, status.stx_dev_minor);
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
        levels[0].fd = open_counted(0, 0);
        if (levels[0].fd < 0)
            return dos_error(errno);
        note_root_mount(levels[0].fd);
    }
    char name[dos_name_max];
    for (size_t i = from + 1; i <= index; i++) {
        level_name(i, name);
        levels[i].fd = open_counted(i - 1, name);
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

// A new drive starts from its root, with nothing of the last one kept open.
static bool start_drive(uint16_t drive, const char *root, const char *mount_points)
{
    if (drive == path_drive && level_count > 0)
        return true;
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

// One name of a DOS path ("\\A\\B\\*.*" holds A and B), each backslash
// turned back into the slash it stands for in a Linux name; false when the
// path has no such name or names "." or "..", which would leave the level.
static bool path_component(const char *&at, const char *end, char *name, size_t &length)
{
    const char *stop = (const char *)memchr(at, '\\', (size_t)(end - at));
    if (!stop)
        return false;
    length = (size_t)(stop - at);
    if (length == 0 || length >= dos_name_max)
        return false;
    for (size_t i = 0; i < length; i++)
        name[i] = at[i] == '/' ? '\\' : at[i];
    name[length] = '\0';
    at = stop + 1;
    return strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

// The open path made to be the pattern's directory; 0, or the DOS error.
static int16_t follow_pattern(const char *pattern)
{
    size_t length = strlen(pattern);
    if (length < 4 || pattern[0] != '\\' || strcmp(pattern + length - 4, "\\*.*") != 0)
        return dos_path_not_found;
    const char *at = pattern + 1, *end = pattern + length - 3;
    char name[dos_name_max], open_name[dos_name_max];
    size_t name_length, depth = 1;
    // The levels the path shares with the one already open stay open.
    while (at < end && depth < level_count) {
        const char *before = at;
        if (!path_component(at, end, name, name_length))
            return dos_path_not_found;
        level_name(depth, open_name);
        if (strcmp(open_name, name) != 0) {
            at = before;
            break;
        }
        depth++;
    }
    truncate_path(depth);
    for (; at < end; depth++) {
        if (!path_component(at, end, name, name_length))
            return dos_path_not_found;
        size_t start = depth == 1 ? 0 : levels[depth - 1].end + 1;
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
        levels[depth] = level{start + name_length, fd, -1, false};
        level_count = depth + 1;
    }
    return 0;
}

// Whether a mount point lies below the open path's last level.
static bool mounts_below_top(void)
{
    size_t length = level_count > 1 ? levels[level_count - 1].end : 0;
    for (const char *point = drive_mount_points; *point; point += strlen(point) + 1)
        if (length == 0 || (strncmp(point, path_text, length) == 0 && point[length] == '/'))
            return true;
    return false;
}

// ---- Listing

static void end_search(search *s)
{
    if (!s->active)
        return;
    if (s->owns_fd)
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

static bool is_dot_entry(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// A Linux name as DOS shows it: each backslash as the slash no Linux name holds.
static void copy_name(char *to, const char *from)
{
    for (; *from; from++)
        *to++ = *from == '\\' ? '/' : *from;
    *to = '\0';
}

// True when the entry lies on another mount than the drive's root.
static bool on_another_mount(const struct statx &status)
{
    if (root_has_mount_id && (status.stx_mask & STATX_MNT_ID))
        return status.stx_mnt_id != root_mount_id;
    return makedev(status.stx_dev_major, status.stx_dev_minor) != root_device;
}

// The entry as DOS would describe it; false when it is to be passed over.
// A directory that the listing's type says is one costs no stat: its date
// is not read (the walk counts files only), and it is told from a mount
// point only below a directory that leads to one. Anything else costs one
// statx for its type, mode, size and date, relative to the open directory
// and never through a link: a link counts as a file of its own size, and a
// loop costs nothing.
static bool fill_entry(search *s, const char *name, unsigned char type, find_record *record)
{
    bool directory = type == DT_DIR;
    uint64_t size = 0;
    int64_t modified = 0;
    bool writable = true;
    if (!directory || s->mounts_below) {
        unsigned int mask = directory ? STATX_TYPE : STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME;
        if (s->mounts_below)
            mask |= STATX_MNT_ID;
        struct statx status;
        if (statx(s->fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, mask, &status) != 0) {
            // Gone since the listing: nothing left to count. Anything else
            // leaves out what it holds, and the listing says so at its end.
            if (errno != ENOENT)
                s->failure = dos_error(errno);
            return false;
        }
        if (s->mounts_below && on_another_mount(status))
            return false;
        directory = S_ISDIR(status.stx_mode);
        if (!directory) {
            size = status.stx_size;
            modified = status.stx_mtime.tv_sec;
            writable = status.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH);
        }
    }
    uint8_t attribute = directory ? attr_directory : attr_archive;
    if (name[0] == '.')
        attribute |= attr_hidden;
    if (!writable)
        attribute |= attr_read_only;
    uint8_t special = attribute & (attr_hidden | attr_system | attr_directory);
    if (special & ~s->mask)
        return false;
    record->attribute = attribute;
    packed_local_time(modified, &record->date, &record->time);
    // Only files have a size to count; FIFOs, sockets and devices report
    // their own (zero) size and are never opened.
    record->size = directory ? 0 : (file_size)size;
    copy_name(record->name, name);
    return true;
}

struct linux_dirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

static bool fill_next(search *s, find_record *record)
{
    for (;;) {
        while (s->next < s->filled) {
            const linux_dirent64 *entry = (const linux_dirent64 *)(s->buffer + s->next);
            s->next += entry->d_reclen;
            if (is_dot_entry(entry->d_name)) {
                if (s->root)
                    continue;
                record->attribute = attr_directory;
                packed_local_time(0, &record->date, &record->time);
                record->size = 0;
                strcpy(record->name, entry->d_name);
                return true;
            }
            if (fill_entry(s, entry->d_name, entry->d_type, record))
                return true;
        }
        long got = syscall(SYS_getdents64, s->fd, s->buffer, sizeof s->buffer);
        if (got <= 0) {
            if (got < 0)
                s->failure = dos_error(errno);
            end_search(s);
            return false;
        }
        s->next = 0;
        s->filled = (size_t)got;
    }
}

static int16_t listing_end(const search *s)
{
    return s->failure ? s->failure : (int16_t)dos_no_more_files;
}

int16_t find_first(const char *pattern, uint8_t attribute_mask, find_record *record)
{
    const char *root, *mount_points;
    uint16_t drive = current_drive_root(&root, &mount_points);
    if (!drive)
        return dos_invalid_drive;
    if (!start_drive(drive, root, mount_points))
        return dos_insufficient_memory;
    int16_t code = follow_pattern(pattern);
    if (code != 0)
        return code;
    search *s = free_slot();
    size_t top = level_count - 1;
    code = open_level(top);  // a slot freed may have closed it
    if (code != 0)
        return code;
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
            return dos_error(errno);
        s->owns_fd = true;
    }
    s->active = true;
    s->level = top;
    s->number = ++searches_started;
    s->mask = attribute_mask;
    s->root = top == 0;
    s->mounts_below = mounts_below_top();
    s->failure = 0;
    s->next = s->filled = 0;
    search_key key = {(int32_t)(s - searches), s->number};
    memcpy(record->reserved, &key, sizeof key);
    return fill_next(s, record) ? 0 : listing_end(s);
}

int16_t find_next(find_record *record)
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
