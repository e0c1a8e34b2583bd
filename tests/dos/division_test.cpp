// division_test.cpp: the runtime's 64-bit division against the host's, on the hard cases.
#include "dos_runtime/division.h"
#include "tests/dos/division_cases.h"

#include <gtest/gtest.h>

namespace {

TEST(runtime_division, unsigned_equals_the_host)
{
    for (const division_case &c : division_cases) {
        uint64_t remainder;
        // The call also fills `remainder`, so it has to come before the check that reads it.
        EXPECT_EQ(divide_unsigned(c.dividend, c.divisor, &remainder), c.dividend / c.divisor)
            << std::hex << c.dividend << " / " << c.divisor;
        EXPECT_EQ(remainder, c.dividend % c.divisor) << std::hex << c.dividend << " % " << c.divisor;
    }
}

TEST(runtime_division, signed_equals_the_host)
{
    for (const division_case &c : division_cases) {
        // The same bits read as signed: 0xffffffffffffffff by 10 becomes -1 by 10, quotient 0 and
        // remainder -1.
        int64_t n = (int64_t)c.dividend, d = (int64_t)c.divisor, remainder;
        // The quotient 2^63 does not fit in int64_t, and the host's own n / d would be undefined,
        // so the pair is skipped before either side divides.
        if (d == -1 && n == INT64_MIN)
            continue;
        EXPECT_EQ(divide_signed(n, d, &remainder), n / d) << n << " / " << d;
        EXPECT_EQ(remainder, n % d) << n << " % " << d;
    }
}

}  // namespace
