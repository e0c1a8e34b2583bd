// files.cpp: opening, seeking and reading a file through DOS handles.
#include "backend.h"

int16_t open_for_reading(const char *name)
{
    // INT 21h 3Dh: AL = 0 (read only), DS:DX = name. Carry set: AX = the
    // error code; clear: AX = the handle. DOS handles are never translated.
    uint16_t ax = 0x3d00;
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "d"(near_offset(name)) : "memory");
    return failed ? -1 : (int16_t)ax;
}

bool device_information(uint16_t handle, uint16_t *information)
{
    // INT 21h 4400h: BX = handle. Carry set: AX = the error code; clear:
    // DX = the device information.
    uint16_t ax = 0x4400, dx;
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "=d"(dx), "=@ccc"(failed) : "b"(handle));
    *information = dx;
    return !failed;
}

int32_t seek_file(int16_t handle, int32_t offset)
{
    if (offset < 0)
        return -1;
    // INT 21h 42h: AL = 0 (from the start), BX = handle, CX:DX = offset.
    // Carry set: AX = the error code; clear: DX:AX = the new position.
    uint16_t ax = 0x4200, dx = (uint16_t)offset;
    bool failed;
    asm volatile("int $0x21"
                 : "+a"(ax), "+d"(dx), "=@ccc"(failed)
                 : "b"((uint16_t)handle), "c"((uint16_t)((uint32_t)offset >> 16)));
    return failed ? -1 : (int32_t)(((uint32_t)dx << 16) | ax);
}

int16_t read_file(int16_t handle, void *buffer, uint16_t count)
{
    // INT 21h 3Fh: BX = handle, CX = count, DS:DX = buffer. Carry set: AX =
    // the error code; clear: AX = bytes read, fewer only at the end.
    uint16_t ax = 0x3f00;
    bool failed;
    asm volatile("int $0x21"
                 : "+a"(ax), "=@ccc"(failed)
                 : "b"((uint16_t)handle), "c"(count), "d"(near_offset(buffer))
                 : "memory");
    return failed ? -1 : (int16_t)ax;
}
