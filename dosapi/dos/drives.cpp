// drives.cpp: selecting the current drive and asking which it is, as DOS keeps it.
#include "dosapi/dos/backend.h"

void select_drive(uint16_t drive)
{
    // INT 21h 0Eh: DL = drive, 0 = A; AL = the number of drive letters. No
    // carry: an invalid drive leaves the current one as it was.
    interrupt_registers r = {0x0e00, 0, 0, (uint16_t)(drive - 1)};
    dos_call(&r);
}

uint16_t current_drive(void)
{
    // INT 21h 19h: AL = the current drive, 0 = A; no carry.
    interrupt_registers r = {0x1900, 0, 0, 0};
    dos_call(&r);
    return (uint16_t)((r.ax & 0xff) + 1);
}
