// unread.h: what the search keeps for the program to name after the run: the directories it could not read, and the drives it surveyed.
#ifndef DOSAPI_LINUX_UNREAD_H
#define DOSAPI_LINUX_UNREAD_H

#include <stdint.h>

// The walk's thread only. Takes `path`, the directory's host path (0 when
// there was no memory for it: then it is only counted), which a search of
// it ended with the DOS error `code` for the errno `error`.
void keep_unread(char *path, int16_t code, int error);
// A survey of `drive` started from its root.
void note_volume(uint16_t drive);

#endif
