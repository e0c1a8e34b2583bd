// division_cases.h: the hard cases of 64-bit division, for the host test and for DIVCHECK.COM in DOSBox.
#ifndef TESTS_DOS_DIVISION_CASES_H
#define TESTS_DOS_DIVISION_CASES_H

#include <stdint.h>

struct division_case {
    uint64_t dividend;
    uint64_t divisor;
};

// Divisors above 2^32, quotients of one, powers of two, the largest values,
// and both within 32 bits. Signed, each pair is also read as two's
// complement (the most negative by -1 left out: it overflows).
static const division_case division_cases[] = {
    {0, 1},
    {1, 1},
    {7, 3},
    {0xffffffffu, 1},
    {0xffffffffu, 0xffffffffu},
    {0x100000000ull, 1},
    {0x100000000ull, 2},
    {0x100000000ull, 0x100000000ull},
    {0x100000001ull, 0x100000000ull},
    {0xffffffffffffffffull, 1},
    {0xffffffffffffffffull, 0xffffffffffffffffull},
    {0xfffffffffffffffeull, 0xffffffffffffffffull},
    {0xffffffffffffffffull, 0x8000000000000000ull},
    {0x8000000000000000ull, 0x8000000000000000ull},
    {0xffffffffffffffffull, 0x100000000ull},
    {0xffffffffffffffffull, 0x100000001ull},
    {0xffffffffffffffffull, 0xffffffffull},
    {0xffffffffffffffffull, 10},
    {0xffffffffffffffffull, 1000000},
    {0xffffffffffffffffull, 1000000000000ull},
    {0x123456789abcdef0ull, 0x0fedcba987ull},
    {0x8000000000000001ull, 3},
    {0x7fffffffffffffffull, 0x7fffffffffffffffull},
    {0x7fffffffffffffffull, 0x3fffffffffffffffull},
    {1ull << 40, 1ull << 20},
    {(1ull << 63) - 1, 1ull << 62},
    {4294967295999999ull, 1000000},
    {1234567890123456789ull, 1000},
    {1, 0xffffffffffffffffull},
    {0x00000000ffffffffull, 0x0000000100000000ull},
    {(uint64_t)-86400 * 3, 86400},
    {(uint64_t)-1, 86400},
};

enum { division_case_count = sizeof division_cases / sizeof division_cases[0] };

#endif
