// console_hooks.h: what the shared writer asks of each backend: where its bytes go, and how a control byte of a value shows.
#ifndef DOSAPI_SHARED_CONSOLE_HOOKS_H
#define DOSAPI_SHARED_CONSOLE_HOOKS_H

#include <stddef.h>

// Called by write_text with the bytes to show, newlines already CR LF.
// Each backend defines it: the screen, a terminal, standard output.
void console_output(const char *bytes, size_t count);
// Called by write_text for each control byte (below 32, and 127) of a %s
// value: the byte to show; every other byte shows as itself. Where the output
// reaches a terminal, a control byte shows as '?', so text read from a file
// cannot send the terminal commands; elsewhere the byte itself. Each backend
// defines it.
char console_text_byte(char c);

#endif
