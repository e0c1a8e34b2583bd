// division.cpp: 64-bit division by shifts and subtractions, the same on the host that tests it.
#include "dos_runtime/division.h"

uint64_t divide_unsigned(uint64_t dividend, uint64_t divisor, uint64_t *remainder)
{
    if (divisor == 0) {
        *remainder = dividend;
        return ~(uint64_t)0;
    }
    // Both within 32 bits: the processor's own division.
    if ((dividend >> 32) == 0 && (divisor >> 32) == 0) {
        *remainder = (uint32_t)dividend % (uint32_t)divisor;
        return (uint32_t)dividend / (uint32_t)divisor;
    }
    // Line the divisor up under the dividend's top bit, then take it away
    // once per quotient bit on the way back down.
    const uint64_t top_bit = (uint64_t)1 << 63;
    int shift = 0;
    while (!(divisor & top_bit) && (divisor << 1) <= dividend) {
        divisor <<= 1;
        shift++;
    }
    uint64_t quotient = 0;
    for (; shift >= 0; shift--) {
        quotient <<= 1;
        if (dividend >= divisor) {
            dividend -= divisor;
            quotient |= 1;
        }
        divisor >>= 1;
    }
    *remainder = dividend;
    return quotient;
}

int64_t divide_signed(int64_t dividend, int64_t divisor, int64_t *remainder)
{
    // Magnitudes in unsigned, so that the most negative value has one too.
    uint64_t n = dividend < 0 ? 0 - (uint64_t)dividend : (uint64_t)dividend;
    uint64_t d = divisor < 0 ? 0 - (uint64_t)divisor : (uint64_t)divisor;
    uint64_t rest;
    uint64_t quotient = divide_unsigned(n, d, &rest);
    *remainder = (int64_t)(dividend < 0 ? 0 - rest : rest);
    return (int64_t)((dividend < 0) != (divisor < 0) ? 0 - quotient : quotient);
}
