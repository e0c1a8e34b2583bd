// hard_links.h: the files of several links met so far in a run, so that each counts once.
#ifndef DOSAPI_LINUX_HARD_LINKS_H
#define DOSAPI_LINUX_HARD_LINKS_H

#include <stdint.h>

// The walk's thread only: 1 when the file is met for the first time (and
// now remembered), 0 when it was met before, -1 when no memory is left to
// remember it.
int first_link(uint64_t device, uint64_t inode);

#endif
