// open_path.cpp: the levels of the path a search lists, each open below its parent, those past the budget closed and opened again from the nearest open one.
#include "dosapi/linux/open_path.h"

#include "dosapi/linux/entries.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// ---- Descriptors
//
// The path being walked is kept open level by level, so that each directory
// is opened relative to its parent: no path is ever resolved from the
// drive's root again, however deep, and no link or mount point on the way
// can be followed, but for the drive's own binds onto itself. The levels
// and the searches together hold at most the search's share of the walk's
// descriptors. A level beyond it gives up its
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
    size_t end;       // where the level's name ends in path_text ("a/b/c": names joined by '/')
    int fd;           // -1 while closed to stay within the budget
    bool *lent_to;    // the search listing through this descriptor: its flag of owning it; or 0
    bool listed;      // read to some position already: a new listing starts it over
};

static const char *drive_root;
static drive_mount root_mount;
static level *levels;
static size_t level_count, level_capacity;
// Every level between the root and this one is closed: a deep walk keeps
// only the root and its deepest levels open, and the shallowest open one
// below the root is then found without passing over every closed one again.
static size_t shallowest_open;
static char *path_text;
static size_t path_capacity;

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
    if (l.lent_to)
        *l.lent_to = true;
    else
        close_counted(l.fd);
    l.fd = -1;
    l.lent_to = 0;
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

void path_of_level(size_t level, const char **path, size_t *length)
{
    *path = path_text;
    *length = level ? levels[level].end : 0;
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
        if (i != keep && levels[i].fd >= 0 && !levels[i].lent_to) {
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
        int fd = name ? open_below(levels[parent].fd, name, root_mount)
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

// The length of the open path's text below the drive's root.
static size_t top_path_length(void)
{
    return level_count > 1 ? levels[level_count - 1].end : 0;
}

// The open path's text is a Linux path as `directory` is, so the levels
// the two share (and that stay open) are told by comparing the texts.
int16_t path_follow(const char *directory, size_t directory_length)
{
    // The walk mostly goes one level down from the open path, and then it
    // shares all of it: one comparison, however deep.
    size_t depth = 1, top = top_path_length();
    if (level_count > 1 && top <= directory_length &&
        (top == directory_length || directory[top] == '/') && memcmp(path_text, directory, top) == 0)
        depth = level_count;
    while (depth < level_count) {
        size_t start = level_start(depth), end = levels[depth].end;
        if (end > directory_length || (end < directory_length && directory[end] != '/') ||
            memcmp(path_text + start, directory + start, end - start) != 0)
            break;
        depth++;
    }
    truncate_path(depth);
    char name[dos_name_max];
    for (size_t start = level_start(depth); start < directory_length; depth++) {
        const char *slash = (const char *)memchr(directory + start, '/', directory_length - start);
        size_t name_length = slash ? (size_t)(slash - directory - start) : directory_length - start;
        memcpy(name, directory + start, name_length);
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
        levels[depth] = level{start + name_length, -1, 0, false};
        level_opened(depth, fd);
        level_count = depth + 1;
        start += name_length + 1;
    }
    return 0;
}

bool path_restart(const char *root, const uint64_t *binds, size_t bind_count)
{
    truncate_path(0);
    if (!reserve_path(1, 1))
        return false;
    drive_root = root;
    root_mount.binds = binds;
    root_mount.bind_count = bind_count;
    levels[0] = level{0, -1, 0, false};
    level_count = 1;
    return true;
}

bool path_started(void)
{
    return level_count > 0;
}

int16_t path_open_root(int *fd)
{
    int16_t code = open_level(0);
    *fd = levels[0].fd;
    return code;
}

const drive_mount &path_root_mount(void)
{
    return root_mount;
}

int16_t path_lend(bool *owned, int *fd, size_t *level)
{
    size_t top = level_count - 1;
    int16_t code = open_level(top);  // a search's slot freed may have closed it
    if (code != 0)
        return code;
    *level = top;
    if (!levels[top].lent_to) {
        *fd = levels[top].fd;
        *owned = false;
        levels[top].lent_to = owned;
        if (levels[top].listed)
            lseek(*fd, 0, SEEK_SET);
        levels[top].listed = true;
        return 0;
    }
    // Another search lists this directory: this one needs a position of its own.
    *fd = open_counted(top, ".");
    if (*fd < 0)
        return dos_error(errno);
    *owned = true;
    return 0;
}

void path_give_back(bool owned, int fd, size_t level)
{
    if (owned)
        close_counted(fd);
    else
        levels[level].lent_to = 0;
}
