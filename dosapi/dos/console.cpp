// console.cpp: the text screen through the video BIOS, and standard output through DOS.
#include "dosapi/dos/backend.h"
#include "dosapi/shared/console_hooks.h"

static void video_bios(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx)
{
    interrupt_registers r = {ax, bx, cx, dx};
    video_call(&r);
}

void clear_screen(void)
{
    // INT 10h 06h: AL = 0 (blank the window), BH = 07h (grey on black),
    // CX = top left 0,0, DX = bottom right row 24, column 79; no result.
    video_bios(0x0600, 0x0700, 0x0000, 0x184f);
    set_cursor(1, 1);
}

void set_cursor(int16_t row, int16_t column)
{
    row = row < 1 ? 1 : row > 25 ? 25 : row;
    column = column < 1 ? 1 : column > 80 ? 80 : column;
    // INT 10h 02h: BH = page 0, DH = row, DL = column, from 0; no result.
    video_bios(0x0200, 0x0000, 0, (uint16_t)(((row - 1) << 8) | (column - 1)));
}

// The console, through ANSI.SYS where it is loaded (and DOSBox's own
// console always), takes ESC sequences as commands: there a control byte of
// a %s value shows as '?'. A file or another device keeps the bytes.
char console_text_byte(char c)
{
    static uint8_t output_kind;  // 0 before the first look, 1 the console, 2 anything else
    if (!output_kind) {
        uint16_t information;
        output_kind = device_information(1, &information) && (information & 0x82) == 0x82 ? 1 : 2;
    }
    return output_kind == 1 ? '?' : c;
}

// A write that fails or comes up short (a full disk behind a redirection)
// ends the program with status 1, as a failed write does on every platform.
void console_output(const char *bytes, size_t count)
{
    // INT 21h 40h: BX = 1 (standard output), CX = count, DS:DX = bytes.
    // Carry set: AX = the error code; clear: AX = bytes written.
    interrupt_registers r = {0x4000, 1, (uint16_t)count, near_offset(bytes)};
    if (dos_call(&r) || r.ax != count)
        end_program(1);
}
