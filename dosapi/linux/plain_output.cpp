// plain_output.cpp: the lines a program writes on Linux beside the DOS console, to standard output and standard error.
#include "../host.h"
#include "backend.h"

#include <string.h>
#include <unistd.h>

void host_write_output(const char *text)
{
    write_all(STDOUT_FILENO, text, strlen(text));
}

void host_write_error(const char *text)
{
    write_all(STDERR_FILENO, text, strlen(text));
}
