// listing.cpp: the sink of --older-than: the `top` directories holding the most bytes of files dated before the edge, kept best first as the walk ends each one.
#include "survey/host/listing.h"

#include "survey/host/older_than.h"
#include "survey/host/options.h"
#include "survey/host/report_text.h"
#include "survey/host/sinks.h"

#include "survey/survey_run.h"

#include "dosapi/host_shared/command_line_text.h"

#include <stdlib.h>
#include <string.h>

// The directories listed so far, best first: at most `top`.
struct listed_directory {
    uint16_t drive;
    size_t depth;
    uint64_t bytes, files;
    char *path;
};
static listed_directory *listed;
static size_t listed_count, listed_capacity;
static bool listing_short;  // a directory was left out for lack of memory

// Largest first, equal figures by path.
static bool listed_before(uint64_t bytes, const char *path, const listed_directory &other)
{
    return bytes > other.bytes || (bytes == other.bytes && strcmp(path, other.path) < 0);
}

static void offer_to_listing(void *, const walked_directory &directory)
{
    old_tally old = older_of(directory);
    uint64_t bytes = old.bytes, files = old.files;
    size_t top = options.top;
    if (bytes == 0 || (listed_count == top && listed[top - 1].bytes > bytes))
        return;
    const char *path = host_directory_path(directory.drive, directory.path, directory.length);
    char *kept = path ? strdup(path) : 0;
    // Room for one more, up to `top`: a large --top costs only the
    // directories listed.
    if (kept && listed_count == listed_capacity && listed_count < top) {
        size_t capacity = listed_capacity ? listed_capacity * 2 : 32;
        capacity = capacity < top ? capacity : top;
        listed_directory *grown = (listed_directory *)realloc(listed, capacity * sizeof(listed_directory));
        if (grown) {
            listed = grown;
            listed_capacity = capacity;
        }
    }
    if (!kept || (listed_count == listed_capacity && listed_count < top)) {
        free(kept);
        listing_short = true;
        return;
    }
    size_t at = listed_count;
    while (at > 0 && listed_before(bytes, kept, listed[at - 1]))
        at--;
    if (at == top) {
        free(kept);
        return;
    }
    if (listed_count == top)
        free(listed[--listed_count].path);
    memmove(listed + at + 1, listed + at, (listed_count - at) * sizeof(listed_directory));
    listed[at] = listed_directory{directory.drive, directory.depth, bytes, files, kept};
    listed_count++;
}

// After the report: a line naming the edge and its date, then a line per
// directory, the figure as the report shows one or, with --human-readable,
// as du -h does. The JSON report holds the listing instead.
static void write_listing(void *)
{
    if (given(given_json))
        return;
    out_to(host_output);
    out_text("Older than ");
    out_text(older_name());
    out_text(" (");
    out_text(clock_heading(options.file_clock));
    out_text(" before ");
    out_older_cutoff();
    out_text("):\n");
    out_flush();
    for (size_t i = 0; i < listed_count; i++) {
        char figure[figure_columns + 1];
        if (given(given_human_readable))
            human_size_text(listed[i].bytes, figure);
        else
            megabytes_text(listed[i].bytes, figure);
        host_say(host_output, figure, "  ", listed[i].path, (const char *)0);
    }
}

static void say_what_is_left_out(void *, run_end *end)
{
    if (!listing_short)
        return;
    host_complain("the listing leaves directories out for lack of memory", (const char *)0);
    end->status = survey_incomplete;
}

void write_json_listing(void)
{
    out_text(",\n  \"older_than\": {\"edge\": ");
    out_json_string(older_name());
    out_text(", \"before\": \"");
    out_older_cutoff();
    out_text("\", \"max_depth\": ");
    out_number(options.max_depth);
    out_text(", \"top\": ");
    out_number(options.top);
    out_text(", \"directories\": [");
    for (size_t i = 0; i < listed_count; i++) {
        out_text(i ? ",\n    {" : "\n    {");
        out_directory(listed[i].drive, listed[i].path, listed[i].depth);
        out_text(", \"bytes\": ");
        out_number(listed[i].bytes);
        out_text(", \"files\": ");
        out_number(listed[i].files);
        out_byte('}');
    }
    out_text(listed_count ? "\n  ]}" : "]}");
}

survey_sink listing_sink(void)
{
    return survey_sink{false, options.max_depth, offer_to_listing, write_listing, say_what_is_left_out, 0, 0};
}
