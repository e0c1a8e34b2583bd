// age_buckets.cpp: cutoff dates from the clock, the bucket of a file date, the figure column.
#include "survey/age_buckets.h"

#include "survey/report_screen.h"

static const int32_t seconds_per_day = 3600 * 24;

age_bucket bucket_table[bucket_count];

// How many days before now each dated row's cutoff lies.
static const uint16_t bucket_days[] = {0, 7, 14, 21, 28, 60, 90, 180, 270, 365, 730, 1095};
static_assert(sizeof bucket_days / sizeof *bucket_days == dated_bucket_count, "a cutoff for every row but the last");

// Whole days of seconds are subtracted, not calendar days, so a
// daylight-saving change in between can move a cutoff near midnight.
age_bucket ending_days_before(int64_t now, uint32_t days)
{
    calendar_date date;
    local_date(now - (int64_t)seconds_per_day * days, &date);
    return age_bucket{0, date.year, (int16_t)(date.month + 1), date.day};
}

void build_bucket_table(int64_t now)
{
    for (int i = 0; i < dated_bucket_count; i++)
        bucket_table[i] = ending_days_before(now, bucket_days[i]);
    bucket_table[dated_bucket_count] = age_bucket{0, 80, 1, 1};
}

uint32_t bucket_edge_days(int edge)
{
    return bucket_days[edge];
}

uint16_t classify_file_date(packed_date date)
{
    packed_fields fields = unpack_date(date);
    int16_t year = fields.year, month = fields.month, day = fields.day;
    // Three advances of one index, each going on from where the last stopped.
    // The index stops at the last row, so a date before 1980 lands there too.
    uint16_t i = 0;
    while (i < bucket_count - 1 && year < bucket_table[i].year)
        i++;
    while (i < bucket_count - 1 && month < bucket_table[i].month && year <= bucket_table[i].year)
        i++;
    while (i < bucket_count - 1 && day < bucket_table[i].day && month <= bucket_table[i].month &&
           year <= bucket_table[i].year)
        i++;
    return i;
}

uint64_t bucket_grand_total(void)
{
    uint64_t total = 0;
    for (int16_t i = 0; i < bucket_count; i++)
        total = add_saturating(total, bucket_table[i].bytes);
    return total;
}

uint16_t count_file(packed_date date, file_size size)
{
    uint16_t bucket = classify_file_date(date);
    age_bucket *row = &bucket_table[bucket];
    row->bytes = add_saturating(row->bytes, size);
    return bucket;
}

// A figure that needs more than its columns shows as this, as a
// spreadsheet cell too narrow for its number does.
static const char too_wide[figure_columns + 1] = "#################";

// Thousands of megabytes beyond the first, each adding a comma group.
static int16_t extra_groups(uint64_t value)
{
    int16_t groups = 0;
    for (uint64_t rest = value / 1000000000000ULL; rest; rest /= 1000)
        groups++;
    return groups;
}

int16_t megabytes_width(uint64_t value)
{
    int16_t width = (int16_t)(11 + 4 * extra_groups(value));
    return width < figure_columns ? width : (int16_t)figure_columns;
}

// The figure's text into `out` (figure_columns + 1 bytes), as print_megabytes
// writes it; its width.
static int16_t format_megabytes(uint64_t value, char *out)
{
    // Built from the right: the thousandths, the point, then the megabytes
    // in comma groups of three; then blanks up to the figure's width.
    char text[32];
    size_t at = sizeof text - 1;
    text[at] = '\0';
    uint64_t thousandths = value % 1000000 / 1000;
    for (int16_t i = 0; i < 3; i++, thousandths /= 10)
        text[--at] = (char)('0' + thousandths % 10);
    text[--at] = '.';
    uint64_t megabytes = value / 1000000;
    for (int16_t digits = 0; digits == 0 || megabytes; digits++, megabytes /= 10) {
        if (digits && digits % 3 == 0)
            text[--at] = ',';
        text[--at] = (char)('0' + megabytes % 10);
    }
    size_t width = (size_t)megabytes_width(value);
    const char *figure = too_wide;
    if (sizeof text - 1 - at <= width) {
        while (sizeof text - 1 - at < width)
            text[--at] = ' ';
        figure = text + at;
    }
    while ((*out++ = *figure++))
        ;
    return (int16_t)width;
}

// The DOS program has no listing: the linker leaves this out of the .COM.
int16_t megabytes_text(uint64_t value, char *out)
{
    return format_megabytes(value, out);
}

void print_megabytes(uint64_t value)
{
    char text[figure_columns + 1];
    format_megabytes(value, text);
    write_text("%s", text);
}

// The walk redraws every figure after each directory, though few of them
// change from one directory to the next: each row keeps its figure's text
// for as long as its value stays.
struct shown_figure {
    bool formatted;
    uint64_t value;
    int16_t width;
    char text[figure_columns + 1];
};

static shown_figure shown_figures[bucket_count + 1];

static void show_figure(int16_t row, shown_figure *figure, uint64_t value)
{
    if (!figure->formatted || figure->value != value) {
        figure->formatted = true;
        figure->value = value;
        figure->width = format_megabytes(value, figure->text);
    }
    set_cursor(row, (int16_t)(figure_end_column - figure->width));
    write_text("%s", figure->text);
}

void refresh_bucket_column(void)
{
    for (int16_t i = 0; i < bucket_count; i++)
        show_figure((int16_t)(first_bucket_row + i), &shown_figures[i], bucket_table[i].bytes);
    show_figure(total_row, &shown_figures[bucket_count], bucket_grand_total());
}
