// options.cpp: Ostrel's command line read: its usage, its options and their values, the patterns to leave out, the directories named.
#include "survey/host/options.h"

#include "survey/host/older_than.h"

#include "survey/age_buckets.h"

#include "dosapi/host_shared/command_line_text.h"

#include <errno.h>
#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

survey_options options = {0, 0, 0, 0, 0, -1, host_modified, no_depth_limit, 20, false, 0, 0};

// The edges --older-than takes, "1d 1w ... 3y", as the usage and its
// refusal list them.
static const char *edge_list(void)
{
    static char list[dated_bucket_count * 4];
    if (!list[0])
        for (int edge = 0; edge < dated_bucket_count; edge++) {
            if (edge)
                strcat(list, " ");
            strcat(list, bucket_edge_names[edge]);
        }
    return list;
}

// The usage in three parts, the bucket count and the edges between them.
static const char usage_start[] =
    "Usage: ostrel [OPTION]... [DIRECTORY]...\n"
    "  or:  ostrel --drives [DIRECTORY]...\n"
    "  or:  ostrel --help | --version\n"
    "Show how much data of each age the drives hold, in ";
static const char usage_options[] =
    " age buckets.\n"
    "\n"
    "Each DIRECTORY named is a drive, C the first, D the next (at most 24); all\n"
    "are surveyed in turn and no key is read, each directory counted once. With\n"
    "none, the drive letters are typed at the prompt, and ESC ends the run.\n"
    "An option's value follows it as --top=5 or --top 5.\n"
    "\n"
    "  --json            no live screen: the report as one JSON object on\n"
    "                    standard output at the end (see ostrel(1) for its fields)\n"
    "  --metrics         no live screen: the figures in the Prometheus text format\n"
    "                    on standard output at the end, for a monitoring system\n"
    "  --output=FILE     with --json, --rows, --metrics or --files: write FILE\n"
    "                    instead of standard output, replaced whole once the run\n"
    "                    has ended\n"
    "                    (a FIFO, socket or device is written as the run goes)\n"
    "  --older-than=AGE  after the report, the directories holding the most bytes\n"
    "                    of files last written before the Ending date of the row\n"
    "                    AGE: ";
static const char usage_end[] =
    ",\n"
    "                    or before the date N days (Nd), weeks (Nw), months of 30\n"
    "                    days (Nm), quarters (Nq) or years of 365 (Ny) ago: 400d\n"
    "  --files           with --older-than: no report, but the old files, a line\n"
    "                    each: size, date and path, tab-separated\n"
    "  -0, --null        with --files: each path whole and as it is, ended by a NUL\n"
    "                    (for tar --null -T -, rsync --from0, xargs -0)\n"
    "  --max-depth=N     list directories at most N levels below each one\n"
    "                    surveyed (0: that directory alone; 3 for --older-than)\n"
    "  --top=K           list at most K directories (20)\n"
    "  --human-readable  the listing's sizes in powers of 1,024 as du -h shows\n"
    "                    them (1023, 1.1K, 10M), not in megabytes\n"
    "  --rows            no live screen: one JSON line per directory as its walk\n"
    "                    ends, children before their parent\n"
    "  --browse          after the walk, a full-screen browser of every directory's\n"
    "                    bytes older than the edge (--older-than, 1y when not given)\n"
    "  --save=FILE       also write the scan to FILE, to browse or compare later\n"
    "                    (an empty FILE saves none)\n"
    "  --from=FILE       no walk: browse (--browse) the scan saved in FILE, or list\n"
    "                    the directories whose old bytes grew most since OLD\n"
    "  --compare=OLD     with --browse or --from: each directory's change since the\n"
    "                    scan saved in OLD\n"
    "  --time=WORD       date files by WORD: mtime (modification, the default),\n"
    "                    atime (access, use) or ctime (status)\n"
    "  --disk-usage      count the space allocated to files, not their length\n"
    "  --exclude=PATTERN leave out what PATTERN matches (a shell pattern): its\n"
    "                    name, or with a slash its path below the DIRECTORY;\n"
    "                    /PATTERN its whole path, ./PATTERN from the DIRECTORY's\n"
    "                    top, PATTERN/ directories only\n"
    "  --exclude-from=FILE  leave out what each line of FILE matches\n"
    "  -x, --one-file-system  stay on each directory's file system, as always\n"
    "  --drives          print the drive table, one \"C: /\" line per drive, and exit\n"
    "  -h, --help        print this help and exit\n"
    "  -V, --version     print the version and exit\n"
    "\n"
    "Environment (empty is the same as unset):\n"
    "  OSTREL_DRIVES=C=/home/me:D=/srv/data  the drive table when no DIRECTORY\n"
    "                                        is named\n"
    "  OSTREL_THREADS=N  threads that read directories ahead, 1 to 64\n"
    "\n"
    "Exit status: 0 when every directory was read; 2 when some could not be\n"
    "(each is named on standard error) or memory ran out; 1 on a refusal or a\n"
    "failed write.\n";

static int answer_usage(void)
{
    out_text(usage_start);
    out_number(bucket_count);
    out_text(usage_options);
    out_text(edge_list());
    out_text(usage_end);
    out_flush();
    return 0;
}

// A decimal count from `least`, no sign, no blank; false for anything else.
// One past what a size holds is taken as the most it holds: no tree has
// that many levels, nor memory for that many directories listed.
static bool read_count(const char *text, size_t least, size_t *count)
{
    size_t value = 0;
    if (!*text)
        return false;
    for (; *text; text++) {
        if (*text < '0' || *text > '9')
            return false;
        size_t digit = (size_t)(*text - '0');
        value = value > (SIZE_MAX - digit) / 10 ? SIZE_MAX : value * 10 + digit;
    }
    *count = value;
    return value >= least;
}

static int out_of_memory(void)
{
    host_complain("out of memory", (const char *)0);
    return 1;
}

// Each line of `file` a pattern to leave out, without its line end: a LF,
// or the end of the file for a last line without one, and one CR just
// before it, so that a file written with CR LF line ends reads as one with
// LF; any other CR is the pattern's own. An empty line is none. 0, or the
// exit status of a refusal.
static int exclude_from(const char *file)
{
    FILE *patterns = fopen(file, "r");
    if (!patterns)
        return host_refuse("cannot read patterns from '", file, "': ", strerror(errno), (const char *)0);
    char *line = 0;
    size_t capacity = 0;
    ssize_t length;
    bool kept = true;
    while (kept && (length = getline(&line, &capacity, patterns)) >= 0) {
        if (length > 0 && line[length - 1] == '\n')
            line[--length] = '\0';
        if (length > 0 && line[length - 1] == '\r')
            line[--length] = '\0';
        kept = length == 0 || host_exclude(line);
    }
    int error = ferror(patterns) ? errno : 0;
    free(line);
    fclose(patterns);
    if (error)
        return host_refuse("cannot read patterns from '", file, "': ", strerror(error), (const char *)0);
    return kept ? 0 : out_of_memory();
}

struct clock_word {
    const char *word;
    host_file_clock clock;
};
static const clock_word clock_words[] = {{"mtime", host_modified}, {"modification", host_modified},
                                         {"atime", host_accessed}, {"access", host_accessed},
                                         {"use", host_accessed},   {"ctime", host_changed},
                                         {"status", host_changed}};

// The options whose combinations are checked have the codes of their bits,
// from 256 on, past every letter.
enum {
    first_option = 256,
    option_json = first_option + given_json,
    option_drives = first_option + given_drives,
    option_older_than = first_option + given_older_than,
    option_rows = first_option + given_rows,
    option_metrics = first_option + given_metrics,
    option_output = first_option + given_output,
    option_top = first_option + given_top,
    option_max_depth = first_option + given_max_depth,
    option_browse = first_option + given_browse,
    option_save = first_option + given_save,
    option_from = first_option + given_from,
    option_compare = first_option + given_compare,
    option_files = first_option + given_files,
    option_null = first_option + given_null,
    option_human_readable = first_option + given_human_readable,
    option_disk_usage = first_option + option_bit_count,
    option_exclude_from,
    option_exclude,
    option_time,
};

// Unique abbreviations are taken, as getopt_long takes them.
static const struct option long_options[] = {
    {"json", no_argument, 0, option_json},
    {"drives", no_argument, 0, option_drives},
    {"rows", no_argument, 0, option_rows},
    {"disk-usage", no_argument, 0, option_disk_usage},
    {"metrics", no_argument, 0, option_metrics},
    {"exclude-from", required_argument, 0, option_exclude_from},
    {"exclude", required_argument, 0, option_exclude},
    {"older-than", required_argument, 0, option_older_than},
    {"max-depth", required_argument, 0, option_max_depth},
    {"top", required_argument, 0, option_top},
    {"time", required_argument, 0, option_time},
    {"output", required_argument, 0, option_output},
    {"browse", no_argument, 0, option_browse},
    {"save", required_argument, 0, option_save},
    {"from", required_argument, 0, option_from},
    {"compare", required_argument, 0, option_compare},
    {"files", no_argument, 0, option_files},
    {"null", no_argument, 0, option_null},
    {"human-readable", no_argument, 0, option_human_readable},
    {"one-file-system", no_argument, 0, 'x'},
    {"help", no_argument, 0, 'h'},
    {"version", no_argument, 0, 'V'},
    {0, 0, 0, 0},
};

const char *option_name(option_bit bit)
{
    const struct option *option = long_options;
    while (option->val != first_option + bit)
        option++;
    return option->name;
}

// The value of --older-than, --max-depth, --top or --time; 0, or the exit
// status of its refusal.
static int take_value(int option, const char *value)
{
    if (option == option_older_than) {
        if (!take_older_than(value))
            return host_refuse("--older-than: \"", value, "\" is no age such as 2w, 1y or 400d, to 100 years",
                               (const char *)0);
    } else if (option == option_max_depth) {
        if (!read_count(value, 0, &options.max_depth))
            return host_refuse("--max-depth: \"", value, "\" is not a count of levels, 0 or more",
                               (const char *)0);
    } else if (option == option_top) {
        if (!read_count(value, 1, &options.top))
            return host_refuse("--top: \"", value, "\" is not a count of 1 or more", (const char *)0);
    } else if (option == option_time) {
        for (const clock_word &word : clock_words)
            if (strcmp(value, word.word) == 0) {
                options.file_clock = word.clock;
                return 0;
            }
        return host_refuse("--time: \"", value, "\" names no time of a file (mtime, atime or ctime)",
                           (const char *)0);
    } else if (option == option_output) {
        options.output_path = value;
    } else if (option == option_save) {
        options.save_path = *value ? value : 0;
    } else if (option == option_from) {
        options.from_path = value;
    } else if (option == option_compare) {
        options.compare_path = value;
    } else if (option == option_exclude_from) {
        return exclude_from(value);
    } else if (option == option_exclude) {
        return host_exclude(value) ? 0 : out_of_memory();
    }
    return 0;
}

int read_options(int argc, char **argv)
{
    // The arguments are taken in order ("-" first in the option letters),
    // so what comes first decides; the directories named are gathered at
    // the front of argv, where getopt_long has looked already.
    int named = 0;
    opterr = 0;
    for (;;) {
        int at = optind;
        int option = getopt_long(argc, argv, "-:hVx0", long_options, 0);
        if (option == -1)
            break;
        const char *argument = at < argc ? argv[at] : "";
        if (option == 1) {
            argv[named++] = optarg;
            continue;
        }
        if (option == 'h')
            return answer_usage();
        if (option == 'V') {
            out_text("ostrel 1.0\n");
            out_flush();
            return 0;
        }
        if (option == 'x')
            continue;
        if (option == '0')
            option = option_null;
        if (option == option_disk_usage) {
            options.disk_usage = true;
            continue;
        }
        if (option < first_option)
            return refuse_option(long_options, option, argument);
        if (int failed = take_value(option, optarg))
            return failed;
        // An empty FILE saves nothing, as an empty setting is unset: a
        // service passes --save=$SETTING whether or not it is set.
        if (option == option_save && !*optarg)
            continue;
        if (option < first_option + option_bit_count)
            options.given |= 1u << (option - first_option);
    }
    // What follows "--" is all directories.
    while (optind < argc)
        argv[named++] = argv[optind++];
    options.named = argv;
    options.named_count = named;
    if ((given(given_older_than) || given(given_compare)) && !given(given_max_depth))
        options.max_depth = 3;
    // The browser and the comparison take the edge of a year unless told another.
    if ((given(given_browse) || given(given_compare)) && !given(given_older_than))
        take_older_than("1y");
    return options_read;
}
