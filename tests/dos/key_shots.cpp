// key_shots.cpp: KEYSHOT.COM, which keeps the text screen as it is at each key read and writes those screens out later.
#include "dosapi/dos/backend.h"

// The first run stays resident on INT 21h and copies the 80x25 screen
// (characters and colours) at every INT 21h 08h, up to eight times; each
// later run writes the screens kept so far to standard output and starts
// the count again. So a test sees the screens a program showed while it
// waited for its keys, the pauses' messages among them.
enum { shot_bytes = 4000, shot_slots = 8 };

extern "C" {
uint16_t shot_count;
uint16_t old_vector[2];  // offset, segment
char shot_buffer[shot_slots * shot_bytes];
void key_shot_handler(void);
}

static const char signature[] = "KEYSHOT1";

// Entered by INT 21h from any program, CS on our segment and nothing else:
// plain 16-bit code that keeps every register it touches, then goes on to
// DOS's own handler.
asm(R"(
    .pushsection .text.key_shot_handler, "ax", @progbits
    .code16
    .ascii "KEYSHOT1"
    .globl key_shot_handler
key_shot_handler:
    cmpb $0x08, %ah
    jne 2f
    pushw %ax
    pushw %cx
    pushw %dx
    pushw %si
    pushw %di
    pushw %ds
    pushw %es
    movw %cs:shot_count, %ax
    cmpw $8, %ax
    jae 1f
    movw $4000, %cx
    mulw %cx
    addw $shot_buffer, %ax
    movw %ax, %di
    pushw %cs
    popw %es
    movw $0xb800, %si
    movw %si, %ds
    xorw %si, %si
    movw $2000, %cx
    cld
    rep movsw
    incw %cs:shot_count
1:  popw %es
    popw %ds
    popw %di
    popw %si
    popw %dx
    popw %cx
    popw %ax
2:  ljmp *%cs:old_vector
    .popsection
    .code16gcc
)");

int main(void)
{
    // INT 21h 3521h: ES:BX = the INT 21h vector; no carry.
    uint16_t segment, offset;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %0\n\tpopw %%es"
                 : "=r"(segment), "=b"(offset)
                 : "a"((uint16_t)0x3521));
    bool installed = offset >= 8;
    for (uint16_t i = 0; installed && i < 8; i++)
        installed = far_byte(segment, (uint16_t)(offset - 8 + i)) == signature[i];
    if (installed) {
        uint16_t count = (uint16_t)((uint8_t)far_byte(segment, near_offset(&shot_count)) |
                                    (uint8_t)far_byte(segment, (uint16_t)(near_offset(&shot_count) + 1)) << 8);
        // INT 21h 40h with DS = the resident copy: BX = 1, CX = bytes, DX =
        // the screens. Carry set: AX = the error code. Then the count to 0.
        uint16_t ax = 0x4000;
        bool failed;
        asm volatile("pushw %%ds\n\tmovw %%si, %%ds\n\tint $0x21\n\tpopw %%ds"
                     : "+a"(ax), "=@ccc"(failed)
                     : "S"(segment), "b"((uint16_t)1), "c"((uint16_t)(count * shot_bytes)),
                       "d"(near_offset(shot_buffer))
                     : "memory");
        asm volatile("movw %0, %%fs\n\tmovw $0, %%fs:(%1)"
                     :
                     : "r"(segment), "b"(near_offset(&shot_count))
                     : "memory");
        return failed || ax != count * shot_bytes;
    }
    old_vector[0] = offset;
    old_vector[1] = segment;
    // INT 21h 2521h: DS:DX = the new INT 21h handler; no carry.
    asm volatile("int $0x21" : : "a"((uint16_t)0x2521), "d"(near_offset((const void *)&key_shot_handler)) : "memory");
    // INT 21h 3100h: DX = paragraphs to keep, from the PSP on; it does not return.
    asm volatile("int $0x21" : : "a"((uint16_t)0x3100), "d"((uint16_t)((near_offset(__heap_start) + 15) >> 4)));
    return 1;
}
