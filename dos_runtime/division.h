// division.h: 64-bit division in plain C++, for a 16-bit build that has no helper library.
#ifndef DOS_RUNTIME_DIVISION_H
#define DOS_RUNTIME_DIVISION_H

#include <stdint.h>

// Quotient and remainder as the C++ operators give them: rounding toward
// zero, the remainder taking the dividend's sign. A divisor of 0 gives a
// quotient of all ones and the dividend as remainder, where the processor
// would trap; no caller divides by 0.
uint64_t divide_unsigned(uint64_t dividend, uint64_t divisor, uint64_t *remainder);
int64_t divide_signed(int64_t dividend, int64_t divisor, int64_t *remainder);

#endif
