// runtime.h: what a .COM's code may call of the runtime: near pointers, the heap's bounds, the interrupts into DOS and the BIOS, and the exit.
#ifndef DOS_RUNTIME_RUNTIME_H
#define DOS_RUNTIME_RUNTIME_H

#include <stdint.h>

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

// start.cpp: the heap's bytes when the stack's share of `stack_bytes` lies
// below `stack_top` (the block's end, or the segment's) and .bss ends at
// `heap_start`: all that lies between them. A block that holds exactly .bss
// and the share gives an empty heap, and the program starts; -1 when the
// block holds less, and the program says so and ends.
inline int32_t heap_room(uint16_t stack_top, uint16_t heap_start, uint16_t stack_bytes)
{
    int32_t room = (int32_t)stack_top - stack_bytes - heap_start;
    return room < 0 ? -1 : room;
}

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

#endif
