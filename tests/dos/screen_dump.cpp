// screen_dump.cpp: SCRDUMP.COM, which copies the 80x25 text screen (B800:0000) to standard output.
#include <stdint.h>

// 2000 cells of a character and its colour; the tests compare them with
// the screen the Linux program draws. Exit status 1 when the write fails.
int main(void)
{
    // INT 21h 40h with DS = B800h: BX = 1, CX = 4000, DX = 0. Carry set: AX
    // = the error code; clear: AX = bytes written. DS is put back at once.
    uint16_t ax = 0x4000;
    bool failed;
    asm volatile("pushw %%ds\n\tpushw %%si\n\tmovw $0xb800, %%si\n\tmovw %%si, %%ds\n\t"
                 "int $0x21\n\tpopw %%si\n\tpopw %%ds"
                 : "+a"(ax), "=@ccc"(failed)
                 : "b"((uint16_t)1), "c"((uint16_t)4000), "d"((uint16_t)0)
                 : "memory");
    return failed || ax != 4000;
}
