// register_spoiler.cpp: SPOILER.COM, which stays resident on INT 21h and INT 10h and spoils what neither promises to keep.

// "SPOILER ON" and "SPOILER OFF" (told apart by the N): the first run stays
// resident, and it and every later run set the spoiling on or off. While it
// is on, every INT 21h and INT 10h of any program finds the upper halves of
// EAX to EDI, EBP and ESP, and FS and GS, full of junk, as a DOS, a BIOS or a
// resident program may leave them; the 16-bit registers and the flags go on
// to DOS or the BIOS as they were. A program that keeps a 32-bit value in a
// register across such a call then goes wrong. All of it is plain 16-bit
// code that keeps nothing in the upper halves, as compiled code would, and
// so runs as well while the spoiling is on; the words it keeps are in its
// code, offsets that are the same in the resident copy.
asm(R"(
    .pushsection .text.register_spoiler, "ax", @progbits
    .code16
signature:
    .ascii "SPOILER1"
spoil_21h:
    callw spoil
    ljmp *%cs:old_21h
spoil_10h:
    callw spoil
    ljmp *%cs:old_10h
spoil:
    pushfw
    cmpb $0, %cs:spoiling
    je 1f
    pushl %eax                  # ESP's upper half, SP kept: the stack is 16-bit
    movl %esp, %eax
    orl $0xdead0000, %eax
    movl %eax, %esp
    popl %eax
    rorl $16, %eax
    movw $0xdead, %ax
    rorl $16, %eax
    rorl $16, %ebx
    movw $0xdead, %bx
    rorl $16, %ebx
    rorl $16, %ecx
    movw $0xdead, %cx
    rorl $16, %ecx
    rorl $16, %edx
    movw $0xdead, %dx
    rorl $16, %edx
    rorl $16, %esi
    movw $0xdead, %si
    rorl $16, %esi
    rorl $16, %edi
    movw $0xdead, %di
    rorl $16, %edi
    rorl $16, %ebp
    movw $0xdead, %bp
    rorl $16, %ebp
    pushw %ax
    movw $0xdead, %ax
    movw %ax, %fs
    movw %ax, %gs
    popw %ax
1:  popfw
    retw
old_21h:
    .word 0, 0                  # offset, segment
old_10h:
    .word 0, 0
spoiling:
    .byte 0

# The command tail is at PSP:80h, its length first.
    .globl main
main:
    movzbw 0x80, %cx
    movw $0x81, %si
    cld
    jcxz 3f
2:  lodsb
    orb $0x20, %al
    cmpb $'n', %al
    jne 4f
    movb $1, spoiling
4:  loop 2b
3:  movw $0x3521, %ax           # INT 21h 3521h: ES:BX = the INT 21h vector; no carry
    int $0x21
    movw %bx, %di
    subw $8, %di
    jb 5f
    movw $signature, %si
    movw $8, %cx
    repe cmpsb
    jne 5f
    movb spoiling, %al          # resident already: only the setting changes
    movb %al, %es:spoiling
    movw $0x4c00, %ax
    int $0x21
5:  movw %bx, old_21h
    movw %es, old_21h + 2
    movw $0x3510, %ax           # INT 21h 3510h: ES:BX = the INT 10h vector
    int $0x21
    movw %bx, old_10h
    movw %es, old_10h + 2
    movw $0x2521, %ax           # INT 21h 25h: AL = the vector, DS:DX = the handler
    movw $spoil_21h, %dx
    int $0x21
    movw $0x2510, %ax
    movw $spoil_10h, %dx
    int $0x21
    movw $__heap_start + 15, %dx
    shrw $4, %dx
    movw $0x3100, %ax           # INT 21h 3100h: DX = paragraphs to keep from the PSP on
    int $0x21
    .popsection
    .code16gcc
)");
