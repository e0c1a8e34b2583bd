// backend.h: what the files of the DOS runtime and backend share with one another.
#ifndef DOSAPI_DOS_BACKEND_H
#define DOSAPI_DOS_BACKEND_H

#include "../dosapi.h"

// Pointers are offsets into the one segment DS, ES and SS all name, which
// is how DOS and the BIOS take them (DS:DX and the like).
inline uint16_t near_offset(const void *pointer)
{
    return (uint16_t)(uintptr_t)pointer;
}

// start.cpp and com.ld: the heap, from the end of .bss to the stack's share
// of the block DOS gave.
extern "C" char __heap_start[];
extern "C" uint16_t dos_heap_bytes;

// interrupts.cpp: INT 21h and INT 10h with `registers` loaded; ax, cx and
// dx then hold what the interrupt left in them (bx only goes in). The
// routines of interrupts.cpp keep every other register the compiled code
// relies on, so those three and the flags are all a call changes. dos_call
// is true when DOS set the carry flag (an error: AX holds its code); the
// video BIOS answers nothing by the carry.
struct interrupt_registers {
    uint16_t ax, bx, cx, dx;
};
extern "C" void dos_interrupt(void), video_interrupt(void);  // entered only through interrupt_call

[[gnu::always_inline]] inline bool interrupt_call(void (*entry)(void), interrupt_registers *registers)
{
    bool carry;
    asm volatile("callw %P[entry]"
                 : "+a"(registers->ax), "+c"(registers->cx), "+d"(registers->dx), "=@ccc"(carry)
                 : "b"(registers->bx), [entry] "i"(entry)
                 : "memory");
    return carry;
}

inline bool dos_call(interrupt_registers *registers)
{
    return interrupt_call(dos_interrupt, registers);
}

inline void video_call(interrupt_registers *registers)
{
    interrupt_call(video_interrupt, registers);
}

// start.cpp: ends the program at once with `status`, through INT 21h 4Ch.
[[noreturn]] void end_program(uint8_t status);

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
