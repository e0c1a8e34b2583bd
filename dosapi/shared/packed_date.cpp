// packed_date.cpp: the 16-bit packed date and time of a directory entry, built and taken apart in one place.
#include "dosapi/dosapi.h"

packed_date pack_date(packed_fields fields)
{
    return (packed_date)((((fields.year - 80) & 0x7f) << 9) | ((fields.month & 0x0f) << 5) | (fields.day & 0x1f));
}

packed_fields unpack_date(packed_date date)
{
    return packed_fields{(int16_t)(80 + (date >> 9)), (int16_t)((date >> 5) & 0x0f), (int16_t)(date & 0x1f)};
}

uint16_t pack_time(int16_t hours, int16_t minutes, int16_t seconds)
{
    return (uint16_t)(((hours & 0x1f) << 11) | ((minutes & 0x3f) << 5) | ((seconds / 2) & 0x1f));
}
