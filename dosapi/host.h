// host.h: what a program on a host adds to the DOS services.
#ifndef DOSAPI_HOST_H
#define DOSAPI_HOST_H

#include <stdint.h>

// Wendok's command line: its own lines, and a database named on it.

// `text` on standard output or standard error exactly as given, so its lines
// end in LF alone as a Linux program's do; a write that fails ends the run
// as one of the report's does.
void host_write_output(const char *text);
void host_write_error(const char *text);

// When `path` is a directory, the file `name` in it, found as
// open_for_reading finds a bare name in the working directory; otherwise
// the file `path` itself. Only a regular file opens: a handle, or -1.
int16_t host_open_file_or_in_directory(const char *path, const char *name);

#endif
