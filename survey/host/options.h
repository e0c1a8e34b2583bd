// options.h: Ostrel's command line as read: which options were given, their values and the directories named.
#ifndef SURVEY_HOST_OPTIONS_H
#define SURVEY_HOST_OPTIONS_H

#include "dosapi/host.h"

#include <stddef.h>
#include <stdint.h>

// The options whose combinations are checked, a bit each in `given`, in
// the order a refusal names the one an option does not go with.
enum option_bit {
    given_json,
    given_drives,
    given_older_than,
    given_rows,
    given_metrics,
    given_output,
    given_top,
    given_max_depth,
    given_browse,
    given_save,
    given_from,
    given_compare,
    given_files,
    given_null,
    given_human_readable,
    option_bit_count
};

enum { no_depth_limit = (size_t)-1 };

struct survey_options {
    unsigned given;              // 1 << each option_bit given
    const char *output_path;     // --output
    const char *save_path;       // --save
    const char *from_path;       // --from
    const char *compare_path;    // --compare
    int older_edge;              // --older-than: the report's row 0-11, or -1 (1y for --browse) or an age between two
    host_file_clock file_clock;  // --time
    size_t max_depth;            // --max-depth, 3 for the listing when not given
    size_t top;                  // --top
    bool disk_usage;             // --disk-usage
    char **named;                // the directories named, C the first
    int named_count;
};
extern survey_options options;

inline bool given(option_bit bit)
{
    return options.given >> bit & 1;
}

// `options` read from the command line, each --exclude and --exclude-from
// handed to the walk as it is met: options_read, or the exit status the
// run ends with now (after --help, --version or a refusal).
enum { options_read = -1 };
int read_options(int argc, char **argv);
// The long name of the option of `bit`, "json" for --json.
const char *option_name(option_bit bit);

#endif
