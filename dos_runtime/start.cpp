// start.cpp: the .COM's start-up: the DOS version, .bss, the stack and heap, main and the exit.
#include "dos_runtime/runtime.h"

uint16_t dos_heap_bytes;

// DOS enters a .COM at 100h with CS = DS = ES = SS on its PSP, in the
// largest free block, or a smaller one where memory is short (LOADFIX,
// resident programs). SP is at the top of the 64 KB segment or lower and may
// lie past the block's end (DOSBox leaves it at FFFEh in a block of any
// size), so before the first push SP comes down to the block's end: the word
// at PSP:0002 is the segment just past it. The block must then hold the
// image, .bss and the stack's share below SP, which start_heap_bytes checks
// before .bss is cleared; the heap is what lies between .bss and that share.
// The messages sit with this code at the start of the image, out of reach of
// a stack at the end of a block that barely holds the image.
//
// The code up to the room check is plain 8086 code, so that DOS 1 on any PC
// ends us silently (INT 20h: DOS 1 has no 4Ch), and a processor before the
// 386 is told so instead of running code it cannot: the flags' bits 12-15
// are always set on an 8086 or 80186 and always clear on an 80286 in real
// mode. The compiled code addresses through 32-bit registers, so the stack
// pointer's upper half is cleared before it runs.
asm(R"(
    .pushsection .text.start, "ax", @progbits
    .code16
    .globl _start
_start:
    movw 2, %ax
    movw %cs, %bx
    subw %bx, %ax               # paragraphs from the PSP to the block's end
    cmpw $0x1000, %ax
    jae 1f                      # the whole segment is ours
    movb $4, %cl
    shlw %cl, %ax               # in bytes
    cmpw %sp, %ax
    jae 1f
    movw %ax, %sp
1:  movb $0x30, %ah             # INT 21h 30h: AL = major version, 0 on DOS 1
    int $0x21
    cmpb $2, %al
    jae 2f
    int $0x20
2:  pushfw
    popw %cx
    movw %cx, %ax
    andw $0x0fff, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    andw $0xf000, %ax
    cmpw $0xf000, %ax
    je 3f
    movw %cx, %ax
    orw $0x7000, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    pushw %cx
    popfw
    testw $0x7000, %ax
    jz 3f
    movzwl %sp, %esp
    movl %esp, %eax
    pushl %eax                  # the stack's top
    calll start_heap_bytes
    popl %ecx
    testl %eax, %eax
    js 4f                       # -1: no room
    movw %ax, %dx
    cld
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    movw %dx, dos_heap_bytes
    calll main
    movb $0x4c, %ah             # INT 21h 4Ch: AL = exit status
    int $0x21
3:  movw $no_386_message, %dx
    jmp 5f
4:  movw $no_room_message, %dx
5:  movb $0x09, %ah             # INT 21h 09h: DS:DX = text ending in $
    int $0x21
    movw $0x4c01, %ax
    int $0x21
no_386_message:
    .ascii "This program needs a 386 or later.\r\n$"
no_room_message:
    .ascii "Not enough memory.\r\n$"
    .popsection
    .code16gcc
)");

// com.ld's stack share: a number the linker gives, not a place.
extern "C" char __stack_bytes[];

// The room check of the start-up above, before .bss is cleared: it reads
// nothing but its argument. It follows the start-up at the start of the
// image, where the few bytes its call takes below the stack's top cannot
// reach it.
extern "C" [[gnu::section(".text.start")]] int32_t start_heap_bytes(uint16_t stack_top)
{
    return heap_room(stack_top, near_offset(__heap_start), near_offset(__stack_bytes));
}

void end_program(uint8_t status)
{
    // INT 21h 4Ch: AL = exit status; it does not return.
    interrupt_registers r = {(uint16_t)(0x4c00 | status), 0, 0, 0};
    dos_call(&r);
    __builtin_unreachable();
}

// DOS gives the program the stack the start-up checked: nothing to add.
int run_program(int (*entry)(void))
{
    return entry();
}
