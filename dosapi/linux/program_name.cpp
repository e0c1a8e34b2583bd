// program_name.cpp: host_name_program (host.h): the program's name each message and a failed run's end begin with.
#include "dosapi/linux/program_name.h"

#include "dosapi/host.h"

#include <errno.h>

// Both programs link this backend, so its messages take the name from the
// program; one started before its command line names it is called as it
// was started.
static const char *name_of_program;

void host_name_program(const char *name)
{
    name_of_program = name;
}

const char *program_name(void)
{
    return name_of_program ? name_of_program : program_invocation_short_name;
}
