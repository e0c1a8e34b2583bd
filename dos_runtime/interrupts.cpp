// interrupts.cpp: the one way into DOS (INT 21h) and the video BIOS (INT 10h), keeping what the compiled code relies on.
#include "dos_runtime/runtime.h"

// Not C functions: interrupt_call enters them by a near call (the code is
// all in one segment) with AX to DX loaded. AX, CX and DX come back as the
// interrupt left them, the carry flag as its answer, and all else as it was:
// no call here answers in BX. DOS and the BIOS promise to keep at most the
// 16-bit registers they do not answer in, and some lose BP, or DS in INT 10h
// 06h; the compiled code keeps 32-bit values in EBX, ESI, EDI and EBP,
// addresses through ESP, and takes DS = ES and a clear direction flag for
// granted. So those are kept here, and ESP's upper half is cleared again
// after the interrupt. FS and GS hold nothing across a call: the compiled
// code never uses them, and far_byte loads FS itself.
asm(R"(
    .pushsection .text.interrupts, "ax", @progbits
    .code16
    .globl dos_interrupt, video_interrupt
video_interrupt:
    stc                         # carry set: INT 10h
    jmp 1f
dos_interrupt:
    clc
1:  pushl %ebp
    pushl %edi
    pushl %esi
    pushl %ebx
    pushw %es
    pushw %ds
    jc 2f
    int $0x21
    jmp 3f
2:  int $0x10
3:  movzwl %sp, %esp
    popw %ds
    popw %es
    popl %ebx
    popl %esi
    popl %edi
    popl %ebp
    cld
    retw
    .popsection
    .code16gcc
)");
