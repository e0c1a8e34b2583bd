// keys.cpp: keys from standard input through DOS, the console's or a redirected file's.
#include "dosapi/dos/backend.h"

// 0 before the first look, then 1 for a device (the console), 2 for a file.
static uint8_t input_kind;

static bool input_is_file(void)
{
    if (!input_kind) {
        uint16_t information;
        input_kind = device_information(0, &information) && !(information & 0x80) ? 2 : 1;
    }
    return input_kind == 2;
}

int16_t keys_ended(void)
{
    if (!input_is_file())
        return 0;
    // At the end of a file INT 21h 08h does not fail: it gives its last byte
    // again and again. So the input status tells. INT 21h 4406h: BX =
    // handle. Carry set: AX = the error code; clear: AL = FFh while there is
    // more to read, 00h at the end.
    interrupt_registers r = {0x4406, 0, 0, 0};
    return dos_call(&r) || (r.ax & 0xff) == 0;
}

uint8_t read_key(void)
{
    // The end of redirected keys is a non-letter key, as on every backend.
    if (keys_ended())
        return key_escape;
    // INT 21h 08h: AL = the next byte of standard input, not echoed; no
    // carry. An extended key gives 0, then its scan code. Ctrl-C is DOS's.
    interrupt_registers r = {0x0800, 0, 0, 0};
    dos_call(&r);
    return (uint8_t)r.ax;
}
