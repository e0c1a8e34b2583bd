// older_than.cpp: --older-than's cutoff: a row's edge or any age, fixed once before the walk, and what it finds old in a file and in a directory's subtree.
#include "survey/host/older_than.h"

#include "survey/host/options.h"
#include "survey/host/report_text.h"

#include <stdio.h>
#include <string.h>

// An age's units in days, as the rows count them: a month is 30 days, a
// quarter 90, a year 365.
struct age_unit {
    char letter;
    uint32_t days;
};
static const age_unit age_units[] = {{'d', 1}, {'w', 7}, {'m', 30}, {'q', 90}, {'y', 365}};
static const uint32_t most_days = 100 * 365;

static char cutoff_name[24];
static uint32_t cutoff_days;  // an age's; 0 for a row's edge named
static bool between;          // no row ends on it: the walk tallies it
static age_bucket cutoff;     // its date, once fixed
static packed_date cutoff_packed;
// Dated before 1980: a file's packed date cannot tell, its own date does.
static bool cutoff_before_packed;

static bool take_age(const char *value)
{
    uint32_t count = 0;
    const char *at = value;
    for (; *at >= '0' && *at <= '9'; at++) {
        count = count * 10 + (uint32_t)(*at - '0');
        if (count > most_days)
            return false;
    }
    if (at == value || count == 0 || at[1] != '\0')
        return false;
    for (const age_unit &unit : age_units)
        if (*at == unit.letter && count * unit.days <= most_days) {
            cutoff_days = count * unit.days;
            snprintf(cutoff_name, sizeof cutoff_name, "%u%c", count, unit.letter);
            return true;
        }
    return false;
}

bool take_older_than(const char *value)
{
    cutoff_days = 0;
    between = false;
    options.older_edge = -1;
    // A row's name keeps its meaning: "1d" is the row that ends today.
    for (int edge = 0; edge < dated_bucket_count; edge++)
        if (strcmp(value, bucket_edge_names[edge]) == 0) {
            options.older_edge = edge;
            snprintf(cutoff_name, sizeof cutoff_name, "%s", value);
            return true;
        }
    if (!take_age(value))
        return false;
    for (int edge = 1; edge < dated_bucket_count; edge++)
        if (bucket_edge_days(edge) == cutoff_days)
            options.older_edge = edge;
    between = options.older_edge < 0;
    return true;
}

const char *older_name(void)
{
    return options.older_edge >= 0 && !cutoff_days ? bucket_edge_names[options.older_edge] : cutoff_name;
}

bool older_age_given(void)
{
    return cutoff_days != 0;
}

bool older_between_rows(void)
{
    return between;
}

void fix_older_cutoff(int64_t now)
{
    if (!between && options.older_edge < 0)
        return;
    cutoff = ending_days_before(now, between ? cutoff_days : bucket_edge_days(options.older_edge));
    cutoff_before_packed = cutoff.year < 80 || (cutoff.year == 80 && cutoff.month == 1 && cutoff.day == 1);
    // A row ending on or before 1 January 1980 (a clock less than three
    // years past it) holds the files dated before 1980 as of that day,
    // old or not by their own dates: the walk tallies it as it tallies an
    // age between rows.
    if (!between && !cutoff_before_packed)
        return;
    between = true;
    if (!cutoff_before_packed)
        cutoff_packed = pack_date({cutoff.year, cutoff.month, cutoff.day});
    tally_old_files(older_file);
}

age_bucket older_cutoff(void)
{
    return between ? cutoff : bucket_table[options.older_edge];
}

void out_older_cutoff(void)
{
    out_ending(older_cutoff());
}

static bool before_cutoff(const calendar_date &date)
{
    if (date.year != cutoff.year)
        return date.year < cutoff.year;
    if (date.month + 1 != cutoff.month)
        return date.month + 1 < cutoff.month;
    return date.day < cutoff.day;
}

// Whether a file of packed date `date` is old, where that tells; else
// `own` is set, and the file's own date tells. A packed date stands for
// the file's own from 1980 on; one before is held to 1 January 1980, which
// a cutoff before that cannot tell from that day's own files.
static bool older_packed(packed_date date, bool *own)
{
    *own = false;
    if (!between)
        return classify_file_date(date) > options.older_edge;
    if (!cutoff_before_packed)
        return date < cutoff_packed;
    *own = date == pack_date({80, 1, 1});
    return false;
}

bool older_file(const find_record &record)
{
    bool own;
    bool old = older_packed(record.date, &own);
    if (!own)
        return old;
    calendar_date date;
    host_found_date(record, &date);
    return before_cutoff(date);
}

bool older_time(int64_t seconds)
{
    bool own;
    bool old = older_packed(host_file_date(seconds), &own);
    if (!own)
        return old;
    calendar_date date;
    local_date(seconds, &date);
    return before_cutoff(date);
}

old_tally older_in(const age_table &table, const old_tally &tally)
{
    if (between)
        return tally;
    int first = options.older_edge + 1;
    return old_tally{sum_from(table.bytes, first), sum_from(table.files, first)};
}

old_tally older_of(const walked_directory &directory)
{
    return older_in(*directory.table, directory.old);
}
