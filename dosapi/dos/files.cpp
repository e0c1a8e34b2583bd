// files.cpp: opening, seeking and reading a file through DOS handles.
#include "dosapi/dos/backend.h"

int16_t open_for_reading(const char *name)
{
    // INT 21h 3Dh: AL = 0 (read only), DS:DX = name. Carry set: AX = the
    // error code; clear: AX = the handle. DOS handles are never translated.
    interrupt_registers r = {0x3d00, 0, 0, near_offset(name)};
    return dos_call(&r) ? -1 : (int16_t)r.ax;
}

bool device_information(uint16_t handle, uint16_t *information)
{
    // INT 21h 4400h: BX = handle. Carry set: AX = the error code; clear:
    // DX = the device information.
    interrupt_registers r = {0x4400, handle, 0, 0};
    bool failed = dos_call(&r);
    *information = r.dx;
    return !failed;
}

int32_t seek_file(int16_t handle, int32_t offset)
{
    if (offset < 0)
        return -1;
    // INT 21h 42h: AL = 0 (from the start), BX = handle, CX:DX = offset.
    // Carry set: AX = the error code; clear: DX:AX = the new position.
    interrupt_registers r = {0x4200, (uint16_t)handle, (uint16_t)((uint32_t)offset >> 16), (uint16_t)offset};
    return dos_call(&r) ? -1 : (int32_t)(((uint32_t)r.dx << 16) | r.ax);
}

int16_t read_file(int16_t handle, void *buffer, uint16_t count)
{
    // INT 21h 3Fh: BX = handle, CX = count, DS:DX = buffer. Carry set: AX =
    // the error code; clear: AX = bytes read, fewer only at the end.
    interrupt_registers r = {0x3f00, (uint16_t)handle, count, near_offset(buffer)};
    return dos_call(&r) ? -1 : (int16_t)r.ax;
}
