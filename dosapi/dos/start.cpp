// start.cpp: the .COM's start-up: the DOS version, .bss, the stack and heap, main and the exit.
#include "backend.h"

uint16_t dos_heap_end;

// DOS enters a .COM at 100h with CS = DS = ES = SS on its PSP and the stack
// at the top of the segment (lower when less than 64 KB is free). The first
// lines are plain 8086 code, so that DOS 1 on any PC ends us silently
// (INT 20h: DOS 1 has no 4Ch). The compiled code addresses through 32-bit
// registers, so the stack pointer's upper half is cleared before it runs.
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
1:  cld
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    movw %sp, %ax
    subw $__stack_bytes, %ax
    jb 2f
    cmpw $__heap_start, %ax
    jb 2f
    movw %ax, dos_heap_end
    movzwl %sp, %esp
    calll main
    movb $0x4c, %ah             # INT 21h 4Ch: AL = exit status
    int $0x21
2:  movw $no_room_message, %dx  # INT 21h 09h: DS:DX = text ending in $
    movb $0x09, %ah
    int $0x21
    movw $0x4c01, %ax
    int $0x21
    .section .rodata.no_room, "a", @progbits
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
