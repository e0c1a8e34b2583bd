// drives.h: what the search asks of the drive table: the current drive's directory and mount points, and whether one drive lies inside another.
#ifndef DOSAPI_LINUX_DRIVES_H
#define DOSAPI_LINUX_DRIVES_H

#include <stddef.h>
#include <stdint.h>

// The walk's thread only: the current drive, the real path of its
// directory, the mount points below that (relative paths, each ending in
// NUL, the list ending in an empty one) and the IDs of those it walks as
// its own (see drive_mount, read_ahead/platform.h); 0 when the current
// drive is not a valid one.
uint16_t current_drive_root(const char **root, const char **mount_points, const uint64_t **binds,
                            size_t *bind_count);
// The walk's thread only: whether the directory of drive `inner` is that of
// drive `outer` or lies below it, on the same file system, whether or not a
// bind mount shows either elsewhere (both valid).
bool drive_inside(uint16_t inner, uint16_t outer);

#endif
