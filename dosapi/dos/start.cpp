// start.cpp: the .COM's start-up: the DOS version, .bss, the stack and heap, main and the exit.
#include "backend.h"

uint16_t dos_heap_end;

// DOS enters a .COM at 100h with CS = DS = ES = SS on its PSP and the stack
// at the top of the segment (lower when less than 64 KB is free). The first
// lines are plain 8086 code, so that DOS 1 on any PC ends us silently
// (INT 20h: DOS 1 has no 4Ch), and a processor before the 386 is told so
// instead of running code it cannot: the flags' bits 12-15 are always set
// on an 8086 or 80186 and always clear on an 80286 in real mode. The
// compiled code addresses through 32-bit registers, so the stack pointer's
// upper half is cleared before it runs.
asm(R"(
    .pushsection .text.start, "ax", @progbits
    .code16
    .globl _start
_start:
    movb $0x30, %ah             # INT 21h 30h: AL = major version, 0 on DOS 1
    int $0x21
    cmpb $2, %al
    jae 1f
    int $0x20
1:  pushfw
    popw %cx
    movw %cx, %ax
    andw $0x0fff, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    andw $0xf000, %ax
    cmpw $0xf000, %ax
    je 2f
    movw %cx, %ax
    orw $0x7000, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    pushw %cx
    popfw
    testw $0x7000, %ax
    jz 2f
    cld
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    movw %sp, %ax
    subw $__stack_bytes, %ax
    jb 3f
    cmpw $__heap_start, %ax
    jb 3f
    movw %ax, dos_heap_end
    movzwl %sp, %esp
    calll main
    movb $0x4c, %ah             # INT 21h 4Ch: AL = exit status
    int $0x21
2:  movw $no_386_message, %dx
    jmp 4f
3:  movw $no_room_message, %dx
4:  movb $0x09, %ah             # INT 21h 09h: DS:DX = text ending in $
    int $0x21
    movw $0x4c01, %ax
    int $0x21
    .section .rodata.start_messages, "a", @progbits
no_386_message:
    .ascii "This program needs a 386 or later.\r\n$"
no_room_message:
    .ascii "Not enough memory.\r\n$"
    .popsection
    .code16gcc
)");

void end_program(uint8_t status)
{
    // INT 21h 4Ch: AL = exit status; it does not return.
    asm volatile("int $0x21" : : "a"((uint16_t)(0x4c00 | status)));
    __builtin_unreachable();
}

// DOS gives the program the stack the start-up checked: nothing to add.
int run_program(int (*entry)(void))
{
    return entry();
}
