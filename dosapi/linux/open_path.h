// open_path.h: the open path: the directory a search lists kept open level by level below the drive's root, within the search's share of descriptors.
#ifndef DOSAPI_LINUX_OPEN_PATH_H
#define DOSAPI_LINUX_OPEN_PATH_H

#include "dosapi/read_ahead/platform.h"

// All of it is the walk's thread's only.

// The path is the drive's root `root` alone, nothing of an earlier path
// kept open, its mount walking `binds` as its own (see drive_mount): false
// when no memory is left, and then there is no path.
bool path_restart(const char *root, const uint64_t *binds, size_t bind_count);
// Whether there is a path, from path_restart.
bool path_started(void);
// The root's descriptor, opened again if it is closed: 0, or the DOS error.
int16_t path_open_root(int *fd);
// The mount of the drive's root, as its descriptor last told it.
const drive_mount &path_root_mount(void);
// The open path made to be `directory` (a Linux path from the drive's root,
// "a/b", `length` bytes, "" for the root): 0, or the DOS error.
int16_t path_follow(const char *directory, size_t length);

// The directory of level `level` (0 the root) as a path from the drive's
// root, "a/b", `length` bytes, "" for the root.
void path_of_level(size_t level, const char **path, size_t *length);

// A descriptor of the path's deepest directory, for a search to list it
// from its start: the level's own, lent, when no other search lists
// through it, else one of its own (*`owned` set). When the level gives up
// its descriptor while it is lent, *`owned` is set, and the search then
// owns it. 0, or the DOS error.
int16_t path_lend(bool *owned, int *fd, size_t *level);
// The search is done with what path_lend gave it.
void path_give_back(bool owned, int fd, size_t level);

#endif
