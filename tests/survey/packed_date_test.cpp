// packed_date_test.cpp: the one encoding of a directory entry's packed date, both ways.
#include "dosapi/dosapi.h"

#include <gtest/gtest.h>

namespace {

TEST(packed_date, fields_sit_in_their_bits)
{
    const struct {
        packed_fields fields;
        packed_date date;
    } cases[] = {{{80, 1, 1}, 0x0021}, {{90, 12, 10}, 0x158a}, {{207, 12, 31}, 0xff9f}, {{126, 2, 29}, 0x5c5d}};
    for (const auto &c : cases) {
        EXPECT_EQ(pack_date(c.fields), c.date) << c.fields.year << "/" << c.fields.month << "/" << c.fields.day;
        packed_fields back = unpack_date(c.date);
        EXPECT_EQ(back.year, c.fields.year);
        EXPECT_EQ(back.month, c.fields.month);
        EXPECT_EQ(back.day, c.fields.day);
    }
}

// Month 0-15 and day 0-31 are kept as stored, so every 16-bit value comes back.
TEST(packed_date, every_value_comes_back_whole)
{
    for (uint32_t value = 0; value <= 0xffff; value++)
        ASSERT_EQ(pack_date(unpack_date((packed_date)value)), value);
}

}  // namespace
