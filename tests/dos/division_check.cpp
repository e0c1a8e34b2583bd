// division_check.cpp: DIVCHECK.COM, which prints the runtime's 64-bit quotients and remainders of the hard cases.
#include "dosapi/dosapi.h"
#include "tests/dos/division_cases.h"

static void hex(uint64_t value, char *out)
{
    for (int i = 15; i >= 0; i--, value >>= 4)
        out[i] = "0123456789abcdef"[value & 15];
    out[16] = '\0';
}

// One line per case: unsigned quotient and remainder, then signed ones,
// with "-" for the one signed case that overflows.
int main(void)
{
    for (int i = 0; i < division_case_count; i++) {
        uint64_t n = division_cases[i].dividend, d = division_cases[i].divisor;
        char q[17], r[17], sq[17] = "-", sr[17] = "-";
        hex(n / d, q);
        hex(n % d, r);
        int64_t sn = (int64_t)n, sd = (int64_t)d;
        if (!(sd == -1 && sn == INT64_MIN)) {
            hex((uint64_t)(sn / sd), sq);
            hex((uint64_t)(sn % sd), sr);
        }
        write_text("%s %s %s %s\n", q, r, sq, sr);
    }
    return 0;
}
