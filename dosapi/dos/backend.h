// backend.h: what the files of the DOS backend share with one another.
#ifndef DOSAPI_DOS_BACKEND_H
#define DOSAPI_DOS_BACKEND_H

#include "dos_runtime/runtime.h"
#include "dosapi/dosapi.h"

// files.cpp: the device information of an open handle (bit 7 set for a
// device; then bit 0 for the console's input, bit 1 for its output); false
// when DOS refuses.
bool device_information(uint16_t handle, uint16_t *information);

// environment.cpp: a byte of another segment, through FS (a 386 register
// the compiled code never uses).
char far_byte(uint16_t segment, uint16_t offset);
// The value of `name` in the program's DOS environment,
// copied into `value` (at most `size` bytes with its NUL); false when unset.
bool environment_value(const char *name, char *value, uint16_t size);

#endif
