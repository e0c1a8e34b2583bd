// drives.cpp: selecting the current drive and asking which it is, as DOS keeps it.
#include "backend.h"

void select_drive(uint16_t drive)
{
    // INT 21h 0Eh: DL = drive, 0 = A; AL = the number of drive letters. No
    // carry: an invalid drive leaves the current one as it was.
    uint16_t ax = 0x0e00;
    asm volatile("int $0x21" : "+a"(ax) : "d"((uint16_t)(drive - 1)) : "cc");
}

uint16_t current_drive(void)
{
    // INT 21h 19h: AL = the current drive, 0 = A; no carry.
    uint16_t ax = 0x1900;
    asm volatile("int $0x21" : "+a"(ax) : : "cc");
    return (uint16_t)((ax & 0xff) + 1);
}
