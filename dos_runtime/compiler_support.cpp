// compiler_support.cpp: the functions g++ calls on its own: memory copies and 64-bit division.
#include "dos_runtime/division.h"

#include <stddef.h>

// ES = DS in a .COM, so the string instructions reach the same segment as
// every pointer; the direction flag is clear except inside memmove.
extern "C" void *memcpy(void *to, const void *from, size_t count)
{
    void *d = to;
    asm volatile("rep movsb" : "+D"(d), "+S"(from), "+c"(count) : : "memory");
    return to;
}

extern "C" void *memmove(void *to, const void *from, size_t count)
{
    if (to <= from || (const char *)from + count <= (char *)to)
        return memcpy(to, from, count);
    // Overlapping with the target above: copy from the last byte down.
    void *d = (char *)to + count - 1;
    const void *s = (const char *)from + count - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(count) : : "memory");
    return to;
}

extern "C" void *memset(void *to, int value, size_t count)
{
    void *d = to;
    asm volatile("rep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
    return to;
}

extern "C" int memcmp(const void *a, const void *b, size_t count)
{
    const unsigned char *p = (const unsigned char *)a, *q = (const unsigned char *)b;
    for (size_t i = 0; i < count; i++)
        if (p[i] != q[i])
            return p[i] - q[i];
    return 0;
}

// g++ asks for a quotient, a remainder or both, unsigned or signed.
extern "C" uint64_t __udivmoddi4(uint64_t dividend, uint64_t divisor, uint64_t *remainder)
{
    uint64_t rest;
    uint64_t quotient = divide_unsigned(dividend, divisor, &rest);
    if (remainder)
        *remainder = rest;
    return quotient;
}

extern "C" int64_t __divmoddi4(int64_t dividend, int64_t divisor, int64_t *remainder)
{
    int64_t rest;
    int64_t quotient = divide_signed(dividend, divisor, &rest);
    if (remainder)
        *remainder = rest;
    return quotient;
}

extern "C" uint64_t __udivdi3(uint64_t dividend, uint64_t divisor)
{
    return __udivmoddi4(dividend, divisor, 0);
}

extern "C" uint64_t __umoddi3(uint64_t dividend, uint64_t divisor)
{
    uint64_t remainder;
    __udivmoddi4(dividend, divisor, &remainder);
    return remainder;
}

extern "C" int64_t __divdi3(int64_t dividend, int64_t divisor)
{
    return __divmoddi4(dividend, divisor, 0);
}

extern "C" int64_t __moddi3(int64_t dividend, int64_t divisor)
{
    int64_t remainder;
    __divmoddi4(dividend, divisor, &remainder);
    return remainder;
}
