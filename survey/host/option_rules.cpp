// option_rules.cpp: which options go together, as one table: an option and those it cannot go with, or those it is for.
#include "survey/host/option_rules.h"

#include "survey/host/older_than.h"
#include "survey/host/options.h"

#include <string.h>

static unsigned bit(option_bit option)
{
    return 1u << option;
}

// Checked in this order, so that of two that fail the first is said.
struct option_rule {
    option_bit option;
    unsigned not_with;  // refused together with any of these
    unsigned only_for;  // refused without one of these, unless 0
};
static const option_rule option_rules[] = {
    {given_json, bit(given_drives), 0},
    {given_rows, bit(given_json) | bit(given_drives) | bit(given_older_than), 0},
    {given_metrics, bit(given_json) | bit(given_drives) | bit(given_top), 0},
    {given_files,
     bit(given_json) | bit(given_drives) | bit(given_rows) | bit(given_metrics) | bit(given_top) |
         bit(given_max_depth) | bit(given_browse) | bit(given_from) | bit(given_compare),
     bit(given_older_than)},
    {given_null, 0, bit(given_files)},
    {given_output, 0, bit(given_json) | bit(given_rows) | bit(given_metrics) | bit(given_files)},
    {given_top, 0, bit(given_older_than) | bit(given_compare)},
    {given_max_depth, 0, bit(given_older_than) | bit(given_rows) | bit(given_compare)},
    {given_browse,
     bit(given_json) | bit(given_drives) | bit(given_rows) | bit(given_metrics) | bit(given_output) | bit(given_top) |
         bit(given_max_depth),
     0},
    {given_save, bit(given_drives) | bit(given_from), 0},
    {given_from, bit(given_drives) | bit(given_rows) | bit(given_metrics), bit(given_browse) | bit(given_compare)},
    {given_compare, bit(given_drives), bit(given_browse) | bit(given_from)},
    // The sizes of the text listing alone: the documents keep exact bytes,
    // and the browser and the comparison their megabytes.
    {given_human_readable,
     bit(given_json) | bit(given_rows) | bit(given_metrics) | bit(given_browse) | bit(given_from) | bit(given_null),
     bit(given_older_than)},
};

// "--json, --rows or --metrics"
static void name_options(unsigned options_named, char *text, size_t size)
{
    int count = 0, named = 0;
    for (int option = 0; option < option_bit_count; option++)
        count += options_named >> option & 1;
    text[0] = '\0';
    for (int option = 0; option < option_bit_count; option++) {
        if (!(options_named >> option & 1))
            continue;
        if (named)
            strncat(text, named + 1 == count ? " or " : ", ", size - strlen(text) - 1);
        strncat(text, "--", size - strlen(text) - 1);
        strncat(text, option_name((option_bit)option), size - strlen(text) - 1);
        named++;
    }
}

int check_options(void)
{
    for (const option_rule &rule : option_rules) {
        if (!given(rule.option))
            continue;
        if (unsigned clash = options.given & rule.not_with) {
            int first = 0;
            while (!(clash >> first & 1))
                first++;
            return host_refuse("--", option_name(rule.option), " and --", option_name((option_bit)first),
                               " do not go together", (const char *)0);
        }
        if (rule.only_for && !(options.given & rule.only_for)) {
            char names[128];
            name_options(rule.only_for, names, sizeof names);
            return host_refuse("--", option_name(rule.option), " is for ", names, (const char *)0);
        }
    }
    if (given(given_browse) && !host_view_possible())
        return host_refuse("--browse needs a terminal (not TERM=dumb) on standard output", (const char *)0);
    // A saved scan is browsed or listed with no walk.
    if (given(given_from) && options.named_count)
        return host_refuse("--from reads a saved scan: no DIRECTORY is surveyed with it", (const char *)0);
    // A scan holds each directory's rows, and no tally of a cutoff between
    // two of their edges.
    if (older_between_rows() && (given(given_from) || given(given_compare)))
        return host_refuse("--older-than=", older_name(),
                           " lies between two rows' Ending dates, and a saved scan holds the rows alone",
                           (const char *)0);
    return 0;
}
