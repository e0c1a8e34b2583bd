// program_name.h: the name each message and a failed run's end begin with.
#ifndef DOSAPI_LINUX_PROGRAM_NAME_H
#define DOSAPI_LINUX_PROGRAM_NAME_H

// The name the program gave (host_name_program), which each message begins with.
const char *program_name(void);

#endif
