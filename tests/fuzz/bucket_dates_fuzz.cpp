// bucket_dates_fuzz.cpp: classify_file_date against the first row on or before, for any clock of 1980-2107 and any packed date.
#include "dosapi/test_machine/machine.h"
#include "survey/age_buckets.h"
#include "tests/survey/bucket_reference.h"

#include <stdlib.h>

// The input: 4 bytes of clock (little-endian seconds past the first of
// 1980 UTC, up to the end of 2107), one byte choosing the time zone, then
// packed dates of 2 bytes each. Besides those dates, the days around every
// row's cutoff are tried, where a rule of three advances would go wrong.
namespace {

const int64_t first_second = 315532800;  // 1980-01-01 00:00:00 UTC
const int64_t last_second = 4354819199;  // 2107-12-31 23:59:59 UTC

// Rules with daylight saving in either hemisphere, one changing at midnight.
const char *const zones[] = {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "AEST-10AEDT,M10.1.0,M4.1.0/3",
                             "CET-1CEST,M3.5.0,M10.5.0/3", "<-01>1<+00>,M3.5.0/0,M10.5.0/1", "<+1345>-13:45"};

void check(packed_date date)
{
    if (classify_file_date(date) != first_row_on_or_before(date))
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5)
        return 0;
    uint32_t offset = (uint32_t)(data[0] | data[1] << 8 | data[2] << 16 | (uint32_t)data[3] << 24);
    int64_t now = first_second + (int64_t)(offset % (uint64_t)(last_second - first_second + 1));
    machine_set_zone(zones[data[4] % (sizeof zones / sizeof zones[0])]);
    build_bucket_table(now);
    for (size_t at = 5; at + 1 < size; at += 2)
        check((packed_date)(data[at] | data[at + 1] << 8));
    for (int i = 0; i < bucket_count; i++) {
        const age_bucket &row = bucket_table[i];
        for (int year = row.year - 1; year <= row.year + 1; year++)
            for (int month = row.month - 1; month <= row.month + 1; month++)
                for (int day = row.day - 1; day <= row.day + 1; day++)
                    if (year >= 80 && year <= 207 && month >= 0 && month <= 15 && day >= 0 && day <= 31)
                        check(make_packed_date(1900 + year, month, day));
    }
    return 0;
}
