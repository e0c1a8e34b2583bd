// command_line.cpp: Ostrel's entry point on a host: its options and directories, the drive table, the report for scripts and monitoring, where the old data lives, and the directories left unread.
#include "survey/age_buckets.h"
#include "survey/directory_totals.h"
#include "survey/host/output_file.h"
#include "survey/survey_run.h"

#include "dosapi/host.h"
#include "dosapi/host_shared/command_line_text.h"

#include <errno.h>
#include <getopt.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

// The survey itself is the DOS program's, untouched: directories named
// become the drive table and the run gets their letters as keys, then ESC.

static const char usage[] =
    "Usage: ostrel [OPTION]... [DIRECTORY]...\n"
    "  or:  ostrel --drives [DIRECTORY]...\n"
    "  or:  ostrel --help | --version\n"
    "Show how much data of each age the drives hold, in 13 age buckets.\n"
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
    "  --output=FILE     with --json, --rows or --metrics: write FILE instead of\n"
    "                    standard output, replaced whole once the run has ended\n"
    "                    (a FIFO, socket or device is written as the run goes)\n"
    "  --older-than=EDGE after the report, the directories holding the most bytes\n"
    "                    of files last written before the Ending date of the row\n"
    "                    EDGE: 1d 1w 2w 3w 4w 2m 3m 2q 3q 1y 2y 3y\n"
    "  --max-depth=N     list directories at most N levels below each one\n"
    "                    surveyed (0: that directory alone; 3 for --older-than)\n"
    "  --top=K           list at most K directories (20)\n"
    "  --rows            no live screen: one JSON line per directory as its walk\n"
    "                    ends, children before their parent\n"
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

// ---- --output=FILE, which output_file.cpp writes

static const char *output_path;

// ---- JSON

// A Linux name is any bytes: valid UTF-8 goes out as it is, and each byte
// that is not part of it as the character of the same number (\u0080 to
// \u00ff), as Latin-1 reads it, so the document is always valid JSON.
// False when such a byte was met: the string then reads back as other bytes.
static bool out_json_string(const char *text)
{
    bool exact = true;
    out_byte('"');
    const unsigned char *at = (const unsigned char *)text;
    while (*at) {
        unsigned char c = *at;
        // A run of printable ASCII goes out as it is.
        const unsigned char *plain = at;
        while (*plain >= 32 && *plain < 127 && *plain != '"' && *plain != '\\')
            plain++;
        if (plain > at) {
            out_bytes((const char *)at, (size_t)(plain - at));
            at = plain;
            continue;
        }
        if (c == '"' || c == '\\') {
            out_byte('\\');
            out_byte((char)c);
        } else if (c == '\n') {
            out_text("\\n");
        } else if (c == '\t') {
            out_text("\\t");
        } else if (c < 32 || c == 127) {
            out_hex_escape(c);
        } else if (c < 128) {
            out_byte((char)c);
        } else if (int length = host_utf8_length(at)) {
            for (int i = 0; i < length; i++)
                out_byte((char)at[i]);
            at += length;
            continue;
        } else {
            out_hex_escape(c);
            exact = false;
        }
        at++;
    }
    out_byte('"');
    return exact;
}

// The field `name` holding a path. A path that is not UTF-8 reads back as
// the text of other bytes, the same text as some other path may have, so
// its exact bytes follow as lowercase hex in the field `name`_bytes.
static void out_json_path(const char *name, const char *path)
{
    out_byte('"');
    out_text(name);
    out_text("\": ");
    if (out_json_string(path))
        return;
    out_text(", \"");
    out_text(name);
    out_text("_bytes\": \"");
    for (const unsigned char *at = (const unsigned char *)path; *at; at++)
        out_hex_byte(*at);
    out_byte('"');
}

// ---- Where the old data lives: each directory's table as its walk ends

static const size_t no_depth_limit = SIZE_MAX;

static bool rows;             // --rows
static int older_edge = -1;   // --older-than: the report's row 0-11, or -1
static host_file_clock file_clock = host_modified;  // --time
static size_t max_depth = no_depth_limit;
static size_t top = 20;

// Each volume's table, how many of its directories were left unread and
// whether everything under it was read, in the order of the volumes
// surveyed. A volume whose record could not be kept reads as incomplete.
struct volume_record {
    age_table table;
    size_t unread;
    bool complete;
};
static volume_record *volume_tables;
static size_t volume_tables_kept;
static size_t unread_before_volume;  // left unread by the volumes before this one

// The directories listed so far for --older-than, best first: at most `top`.
struct listed_directory {
    uint16_t drive;
    size_t depth;
    uint64_t bytes, files;
    char *path;
};
static listed_directory *listed;
static size_t listed_count, listed_capacity;
static bool listing_short;  // a directory was left out for lack of memory

// The Linux path of a directory of the walk: the drive's directory, then
// the names below it, each slash in one turned back into its backslash.
static char *path_buffer;
static size_t path_buffer_size;

static const char *linux_path(uint16_t drive, const char *path, size_t length)
{
    const char *directory = host_drive_directory(drive);
    if (!directory)
        directory = "";
    size_t directory_length = strlen(directory), needed = directory_length + length + 2;
    if (needed > path_buffer_size) {
        char *grown = (char *)realloc(path_buffer, needed);
        if (!grown)
            return 0;
        path_buffer = grown;
        path_buffer_size = needed;
    }
    memcpy(path_buffer, directory, directory_length);
    size_t at = directory_length;
    // "\NAME\...\": each name after its backslash, the last one's left out.
    for (size_t i = 0; i + 1 < length; i++) {
        char c = path[i];
        if (c == '\\') {
            if (at == 0 || path_buffer[at - 1] != '/')
                path_buffer[at++] = '/';
        } else {
            path_buffer[at++] = c == '/' ? '\\' : c;
        }
    }
    path_buffer[at] = '\0';
    return path_buffer;
}

// Volumes are walked one after the other: what was left unread since the
// last one ended is this one's.
static void keep_volume_table(const age_table &table, walk_result result)
{
    size_t volume = host_volume_count(), unread = host_unread_count();
    if (volume == 0)
        return;
    if (volume > volume_tables_kept) {
        volume_record *grown = (volume_record *)realloc(volume_tables, volume * sizeof(volume_record));
        if (!grown)
            return;
        memset(grown + volume_tables_kept, 0, (volume - volume_tables_kept) * sizeof(volume_record));
        volume_tables = grown;
        volume_tables_kept = volume;
    }
    volume_tables[volume - 1] = volume_record{table, unread - unread_before_volume, result == walk_complete};
    unread_before_volume = unread;
}

// What the rows past the edge hold: the bytes and files last written
// before the edge's Ending date.
static void older_sums(const age_table &table, uint64_t *bytes, uint64_t *files)
{
    *bytes = *files = 0;
    for (int16_t i = (int16_t)(older_edge + 1); i < bucket_count; i++) {
        *bytes = add_saturating(*bytes, table.bytes[i]);
        *files = add_saturating(*files, table.files[i]);
    }
}

// Largest first, equal figures by path.
static bool listed_before(uint64_t bytes, const char *path, const listed_directory &other)
{
    return bytes > other.bytes || (bytes == other.bytes && strcmp(path, other.path) < 0);
}

static void offer_to_listing(const walked_directory &directory)
{
    uint64_t bytes, files;
    older_sums(*directory.table, &bytes, &files);
    if (bytes == 0 || (listed_count == top && listed[top - 1].bytes > bytes))
        return;
    uint16_t drive = current_drive();
    const char *path = linux_path(drive, directory.path, directory.length);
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
    listed[at] = listed_directory{drive, directory.depth, bytes, files, kept};
    listed_count++;
}

// The 13 numbers of a table as a JSON array, made whole here and then put
// out in one piece: most of them are 0.
static void out_numbers(const uint64_t *values)
{
    char text[bucket_count * 22 + 2];
    size_t at = 0;
    text[at++] = '[';
    for (int16_t i = 0; i < bucket_count; i++) {
        if (i) {
            text[at++] = ',';
            text[at++] = ' ';
        }
        char digits[20];
        int count = 0;
        for (uint64_t value = values[i]; count == 0 || value; value /= 10)
            digits[count++] = (char)('0' + value % 10);
        while (count)
            text[at++] = digits[--count];
    }
    text[at++] = ']';
    out_bytes(text, at);
}

// The letter of drive 1-26 as text, good until the next call.
static const char *drive_letter(uint16_t drive)
{
    static char letter[2];
    letter[0] = (char)('A' - 1 + drive);
    return letter;
}

static void out_drive(uint16_t drive)
{
    out_text("\"drive\": ");
    out_json_string(drive_letter(drive));
}

// One line of JSON for a directory whose walk ended: what --rows writes.
static void write_row(const walked_directory &directory)
{
    uint16_t drive = current_drive();
    const char *path = linux_path(drive, directory.path, directory.length);
    out_byte('{');
    out_drive(drive);
    out_text(", ");
    out_json_path("path", path ? path : "");
    out_text(", \"depth\": ");
    out_number(directory.depth);
    out_text(", \"bytes\": ");
    out_numbers(directory.table->bytes);
    out_text(", \"files\": ");
    out_numbers(directory.table->files);
    out_text(", \"complete\": ");
    out_text(directory.result == walk_complete ? "true" : "false");
    out_text("}\n");
}

static void directory_walked(const walked_directory &directory)
{
    if (directory.depth == 0)
        keep_volume_table(*directory.table, directory.result);
    if (directory.depth > max_depth)
        return;
    if (rows)
        write_row(directory);
    else if (older_edge >= 0)
        offer_to_listing(directory);
}

// What the clock --time names says of a file, in the listing's heading
// ("last written before") and in the metrics' HELP lines ("by the local
// date of their last write"), by host_file_clock.
struct clock_text {
    const char *heading, *help;
};
static const clock_text clock_texts[] = {{"last written", "of their last write"},
                                         {"last read", "they were last read"},
                                         {"status last changed", "their status last changed"}};
static_assert(sizeof clock_texts / sizeof *clock_texts == host_changed + 1, "words for every clock");

// A bucket's Ending date, "YYYY-MM-DD".
static void out_ending(const age_bucket &row)
{
    out_number((uint64_t)(row.year + 1900), 4);
    out_byte('-');
    out_number((uint64_t)row.month, 2);
    out_byte('-');
    out_number((uint64_t)row.day, 2);
}

// The listing after the report: a line naming the edge and its date, then
// a line per directory, the figure as the report shows one.
static void write_listing(void)
{
    out_to(host_output);
    out_text("Older than ");
    out_text(bucket_edge_names[older_edge]);
    out_text(" (");
    out_text(clock_texts[file_clock].heading);
    out_text(" before ");
    out_ending(bucket_table[older_edge]);
    out_text("):\n");
    out_flush();
    for (size_t i = 0; i < listed_count; i++) {
        char figure[figure_columns + 1];
        megabytes_text(listed[i].bytes, figure);
        host_say(host_output, figure, "  ", listed[i].path, (const char *)0);
    }
}

static void write_json_listing(void)
{
    out_text(",\n  \"older_than\": {\"edge\": ");
    out_json_string(bucket_edge_names[older_edge]);
    out_text(", \"before\": \"");
    out_ending(bucket_table[older_edge]);
    out_text("\", \"max_depth\": ");
    out_number(max_depth);
    out_text(", \"top\": ");
    out_number(top);
    out_text(", \"directories\": [");
    for (size_t i = 0; i < listed_count; i++) {
        out_text(i ? ",\n    {" : "\n    {");
        out_drive(listed[i].drive);
        out_text(", ");
        out_json_path("path", listed[i].path);
        out_text(", \"depth\": ");
        out_number(listed[i].depth);
        out_text(", \"bytes\": ");
        out_number(listed[i].bytes);
        out_text(", \"files\": ");
        out_number(listed[i].files);
        out_byte('}');
    }
    out_text(listed_count ? "\n  ]}" : "]}");
}

static void write_json(int64_t started, int status)
{
    out_to(host_output);
    char time_text[host_time_text_size];
    host_time_text(started, time_text);
    out_text("{\n  \"version\": \"1.0\",\n  \"time\": ");
    out_json_string(time_text);
    out_text(",\n  \"buckets\": [\n");
    for (int16_t i = 0; i < bucket_count; i++) {
        const age_bucket &row = bucket_table[i];
        out_text("    {\"range\": ");
        out_json_string(bucket_labels[i]);
        out_text(", \"ending\": ");
        if (i < dated_bucket_count) {
            out_byte('"');
            out_ending(row);
            out_byte('"');
        } else {
            out_text("null");
        }
        out_text(", \"bytes\": ");
        out_number(row.bytes);
        uint64_t files = 0;
        for (size_t volume = 0; volume < volume_tables_kept; volume++)
            files = add_saturating(files, volume_tables[volume].table.files[i]);
        out_text(", \"files\": ");
        out_number(files);
        out_text(i + 1 < bucket_count ? "},\n" : "}\n");
    }
    out_text("  ],\n  \"total_bytes\": ");
    out_number(bucket_grand_total());
    out_text(",\n  \"volumes\": [");
    for (size_t i = 0; i < host_volume_count(); i++) {
        uint16_t drive = host_volume(i);
        const char *directory = host_drive_directory(drive);
        out_text(i ? ",\n    {" : "\n    {");
        out_drive(drive);
        out_text(", ");
        out_json_path("directory", directory ? directory : "");
        out_text(", \"buckets\": [");
        for (int16_t bucket = 0; bucket < bucket_count; bucket++) {
            bool kept = i < volume_tables_kept;
            out_text(bucket ? ", {\"bytes\": " : "{\"bytes\": ");
            out_number(kept ? volume_tables[i].table.bytes[bucket] : 0);
            out_text(", \"files\": ");
            out_number(kept ? volume_tables[i].table.files[bucket] : 0);
            out_byte('}');
        }
        out_text("]}");
    }
    out_text(host_volume_count() ? "\n  ],\n" : "],\n");
    out_text("  \"complete\": ");
    out_text(status == survey_complete ? "true" : "false");
    out_text(",\n  \"unread\": [");
    size_t unread = host_unread_count();
    size_t listed = unread < (size_t)host_unread_kept ? unread : (size_t)host_unread_kept;
    for (size_t i = 0; i < listed; i++) {
        const char *path, *reason;
        host_unread(i, &path, &reason);
        out_text(i ? ",\n    {" : "\n    {");
        out_json_path("path", path);
        out_text(", \"error\": ");
        out_json_string(reason);
        out_byte('}');
    }
    out_text(listed ? "\n  ],\n" : "],\n");
    out_text("  \"unread_count\": ");
    out_number(unread);
    if (older_edge >= 0)
        write_json_listing();
    out_text("\n}\n");
    out_flush();
}

// ---- --metrics: the Prometheus text exposition format

// The directories named, C the first: one that could not be made a drive
// is still told of.
static const char *const *named_directories;
static int named_count;

// A label value is UTF-8 with \\, \" and \n escaped; a byte of a path that
// is not part of valid UTF-8 becomes the character of its number, as in
// the JSON.
static void out_label_value(const char *text)
{
    out_byte('"');
    for (const unsigned char *at = (const unsigned char *)text; *at;) {
        unsigned char c = *at;
        if (c == '"' || c == '\\') {
            out_byte('\\');
            out_byte((char)c);
        } else if (c == '\n') {
            out_text("\\n");
        } else if (c < 128) {
            out_byte((char)c);
        } else if (int length = host_utf8_length(at)) {
            out_bytes((const char *)at, (size_t)length);
            at += length;
            continue;
        } else {
            out_byte((char)(0xc0 | c >> 6));
            out_byte((char)(0x80 | (c & 0x3f)));
        }
        at++;
    }
    out_byte('"');
}

// The day before a bucket's Ending date, "YYYY-MM-DD": the last day of the
// bucket below it.
static void out_day_before(const age_bucket &row)
{
    struct tm date = {};
    date.tm_year = row.year;
    date.tm_mon = row.month - 1;
    date.tm_mday = row.day - 1;
    date.tm_hour = 12;
    time_t noon = timegm(&date);
    gmtime_r(&noon, &date);
    out_number((uint64_t)(date.tm_year + 1900), 4);
    out_byte('-');
    out_number((uint64_t)(date.tm_mon + 1), 2);
    out_byte('-');
    out_number((uint64_t)date.tm_mday, 2);
}

// Which dates each age holds, for the HELP line: the report's rows, each
// from its Ending date up to the day before the row above it.
static void out_age_dates(void)
{
    out_text(" by the local date ");
    out_text(clock_texts[file_clock].help);
    out_text("; age \"1d\" holds ");
    out_ending(bucket_table[0]);
    out_text(" (today, from local midnight) and every later date");
    for (int16_t i = 1; i < dated_bucket_count; i++) {
        out_text(", \"");
        out_text(bucket_edge_names[i]);
        out_text("\" ");
        out_ending(bucket_table[i]);
        out_text(" to ");
        out_day_before(bucket_table[i - 1]);
    }
    out_text(", \"older\" every date before ");
    out_ending(bucket_table[dated_bucket_count - 1]);
    out_text(".\n");
}

static void out_metric_head(const char *name, const char *help)
{
    out_text("# HELP ");
    out_text(name);
    out_byte(' ');
    out_text(help);
    out_text("\n# TYPE ");
    out_text(name);
    out_text(" gauge\n");
}

static void out_drive_labels(uint16_t drive, const char *directory)
{
    out_text("{drive=\"");
    out_text(drive_letter(drive));
    out_text("\",volume=");
    out_label_value(directory ? directory : "");
}

static void out_volume_labels(uint16_t drive)
{
    out_drive_labels(drive, host_drive_directory(drive));
}

// A drive surveyed twice at the prompt has the figures of its last survey:
// a series is given once.
static bool surveyed_again(size_t volume)
{
    for (size_t later = volume + 1; later < host_volume_count(); later++)
        if (host_volume(later) == host_volume(volume))
            return true;
    return false;
}

static void out_age_series(const char *name, bool bytes)
{
    for (size_t volume = 0; volume < host_volume_count() && volume < volume_tables_kept; volume++) {
        if (surveyed_again(volume))
            continue;
        const age_table &table = volume_tables[volume].table;
        for (int16_t i = 0; i < bucket_count; i++) {
            out_text(name);
            out_volume_labels(host_volume(volume));
            out_text(",age=\"");
            out_text(i < dated_bucket_count ? bucket_edge_names[i] : "older");
            out_text("\"} ");
            out_number(bytes ? table.bytes[i] : table.files[i]);
            out_byte('\n');
        }
    }
}

// A per-drive gauge: each volume's `value`, a drive surveyed twice once.
static void out_volume_gauge(const char *name, size_t (*value)(const volume_record &record))
{
    for (size_t volume = 0; volume < host_volume_count() && volume < volume_tables_kept; volume++) {
        if (surveyed_again(volume))
            continue;
        out_text(name);
        out_volume_labels(host_volume(volume));
        out_text("} ");
        out_number(value(volume_tables[volume]));
        out_byte('\n');
    }
}

static size_t unread_of(const volume_record &record)
{
    return record.unread;
}

static size_t complete_of(const volume_record &record)
{
    return record.complete ? 1 : 0;
}

// A drive that has no figures to give, by the directory it stands for.
static void out_never_surveyed(uint16_t drive, const char *directory)
{
    out_text("ostrel_survey_complete");
    out_drive_labels(drive, directory);
    out_text("} 0\n");
}

static bool is_volume(uint16_t drive)
{
    for (size_t volume = 0; volume < host_volume_count(); volume++)
        if (host_volume(volume) == drive)
            return true;
    return false;
}

// Seconds with three decimals, from milliseconds.
static void out_seconds(uint64_t ms)
{
    out_number(ms / 1000);
    out_byte('.');
    out_number(ms % 1000, 3);
    out_byte('\n');
}

static void write_metrics(uint64_t duration_ms, int64_t ended_ms)
{
    out_to(host_output);
    out_text("# HELP ostrel_data_bytes Bytes of the files each drive holds (the clock --time names dates them),");
    out_age_dates();
    out_text("# TYPE ostrel_data_bytes gauge\n");
    out_age_series("ostrel_data_bytes", true);
    out_text("# HELP ostrel_data_files Files each drive holds (the clock --time names dates them),");
    out_age_dates();
    out_text("# TYPE ostrel_data_files gauge\n");
    out_age_series("ostrel_data_files", false);
    out_metric_head("ostrel_unread_directories",
                    "Directories of the drive that could not be read, so its figures leave them out.");
    out_volume_gauge("ostrel_unread_directories", unread_of);
    out_metric_head("ostrel_survey_complete", "1 when everything under the drive was read, 0 when a directory could "
                                              "not be read or memory ran out, so its figures leave something out.");
    out_volume_gauge("ostrel_survey_complete", complete_of);
    // Memory may have run out before a drive's root was read: it has no
    // figures, but it is no less incomplete.
    for (size_t i = 0; i < host_short_of_memory_count(); i++) {
        uint16_t drive = host_short_of_memory(i);
        if (!is_volume(drive))
            out_never_surveyed(drive, host_drive_directory(drive));
    }
    // A directory named that was gone before its drive could be made, by
    // the name it was given.
    for (int i = 0; i < named_count; i++) {
        uint16_t drive = (uint16_t)(3 + i);
        if (!host_drive_directory(drive))
            out_never_surveyed(drive, named_directories[i]);
    }
    out_metric_head("ostrel_scan_duration_seconds", "How long the survey took, in seconds.");
    out_text("ostrel_scan_duration_seconds ");
    out_seconds(duration_ms);
    out_metric_head("ostrel_scan_end_timestamp_seconds", "When the survey ended, in seconds since 1970 UTC.");
    out_text("ostrel_scan_end_timestamp_seconds ");
    out_seconds(ended_ms > 0 ? (uint64_t)ended_ms : 0);
    out_metric_head("ostrel_build_info", "The version of ostrel that surveyed the drives.");
    out_text("ostrel_build_info{version=\"1.0\"} 1\n");
    out_flush();
}

static uint64_t monotonic_ms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000 + (uint64_t)now.tv_nsec / 1000000;
}

// ---- After the run: what was left out, as du names it, and each drive
// whose walk memory cut short (its pause may have been read by nobody)

enum { unread_lines_most = 10 };

static void write_left_out(void)
{
    size_t unread = host_unread_count();
    for (size_t i = 0; i < unread && i < unread_lines_most; i++) {
        const char *path, *reason;
        host_unread(i, &path, &reason);
        host_complain("cannot read '", path, "': ", reason, (const char *)0);
    }
    if (unread > unread_lines_most) {
        char more[24];
        snprintf(more, sizeof more, "%zu", unread - unread_lines_most);
        host_complain("and ", more,
                      unread - unread_lines_most == 1 ? " more directory could not be read"
                                                      : " more directories could not be read",
                      (const char *)0);
    }
    for (size_t i = 0; i < host_short_of_memory_count(); i++)
        host_complain("'", host_drive_directory(host_short_of_memory(i)),
                      "' could not be surveyed completely for lack of memory", (const char *)0);
}

static void write_drive_table(void)
{
    for (uint16_t drive = 1; drive <= 26; drive++) {
        const char *directory = host_drive_directory(drive);
        if (directory)
            host_say(host_output, drive_letter(drive), ": ", directory, (const char *)0);
    }
}

// ---- Options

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

enum {
    option_json = 256,
    option_drives,
    option_rows,
    option_disk_usage,
    option_metrics,
    option_exclude_from,
    option_exclude,
    option_older_than,
    option_max_depth,
    option_top,
    option_time,
    option_output,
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
    {"one-file-system", no_argument, 0, 'x'},
    {"help", no_argument, 0, 'h'},
    {"version", no_argument, 0, 'V'},
    {0, 0, 0, 0},
};

// The value of --older-than, --max-depth, --top or --time; 0, or the exit
// status of its refusal.
static int take_value(int option, const char *value)
{
    if (option == option_older_than) {
        older_edge = -1;
        for (int edge = 0; edge < dated_bucket_count; edge++)
            if (strcmp(value, bucket_edge_names[edge]) == 0)
                older_edge = edge;
        if (older_edge < 0)
            return host_refuse("--older-than: \"", value,
                               "\" is none of 1d 1w 2w 3w 4w 2m 3m 2q 3q 1y 2y 3y", (const char *)0);
    } else if (option == option_max_depth) {
        if (!read_count(value, 0, &max_depth))
            return host_refuse("--max-depth: \"", value, "\" is not a count of levels, 0 or more",
                               (const char *)0);
    } else if (option == option_top) {
        if (!read_count(value, 1, &top))
            return host_refuse("--top: \"", value, "\" is not a count of 1 or more", (const char *)0);
    } else {
        for (const clock_word &word : clock_words)
            if (strcmp(value, word.word) == 0) {
                file_clock = word.clock;
                return 0;
            }
        return host_refuse("--time: \"", value, "\" names no time of a file (mtime, atime or ctime)",
                           (const char *)0);
    }
    return 0;
}

int main(int argc, char **argv)
{
    host_name_program("ostrel");
    bool json = false, drives = false, disk_usage = false, metrics = false;
    bool depth_given = false, top_given = false;
    // The arguments are taken in order ("-" first in the option letters),
    // so what comes first decides; the directories named are gathered at
    // the front of argv, where getopt_long has looked already.
    int named = 0;
    opterr = 0;
    for (;;) {
        int at = optind;
        int option = getopt_long(argc, argv, "-:hVx", long_options, 0);
        if (option == -1)
            break;
        const char *argument = at < argc ? argv[at] : "";
        switch (option) {
        case 1:
            argv[named++] = optarg;
            break;
        case 'h':
            out_text(usage);
            out_flush();
            return 0;
        case 'V':
            out_text("ostrel 1.0\n");
            out_flush();
            return 0;
        case 'x':
            break;
        case option_json:
            json = true;
            break;
        case option_drives:
            drives = true;
            break;
        case option_rows:
            rows = true;
            break;
        case option_metrics:
            metrics = true;
            break;
        case option_disk_usage:
            disk_usage = true;
            break;
        case option_output:
            output_path = optarg;
            break;
        case option_exclude_from:
            if (int failed = exclude_from(optarg))
                return failed;
            break;
        case option_exclude:
            if (!host_exclude(optarg))
                return out_of_memory();
            break;
        case option_older_than:
        case option_max_depth:
        case option_top:
        case option_time:
            if (int failed = take_value(option, optarg))
                return failed;
            depth_given = depth_given || option == option_max_depth;
            top_given = top_given || option == option_top;
            break;
        default:
            return refuse_option(long_options, option, argument);
        }
    }
    // What follows "--" is all directories.
    while (optind < argc)
        argv[named++] = argv[optind++];
    if (json && drives)
        return host_refuse("--json and --drives do not go together", (const char *)0);
    if (rows && (json || drives || older_edge >= 0))
        return host_refuse("--rows and ", json ? "--json" : drives ? "--drives" : "--older-than",
                           " do not go together", (const char *)0);
    if (metrics && (json || drives || older_edge >= 0))
        return host_refuse("--metrics and ", json ? "--json" : drives ? "--drives" : "--older-than",
                           " do not go together", (const char *)0);
    if (output_path && !json && !rows && !metrics)
        return host_refuse("--output is for --json, --rows or --metrics", (const char *)0);
    if (top_given && older_edge < 0)
        return host_refuse("--top is for --older-than", (const char *)0);
    if (depth_given && older_edge < 0 && !rows)
        return host_refuse("--max-depth is for --older-than or --rows", (const char *)0);
    if (named > host_drives_most) {
        char count[24];
        snprintf(count, sizeof count, "%d", named);
        return host_refuse(count, " directories named; at most 24 can be drives", (const char *)0);
    }
    host_check_settings();
    if (named) {
        const char *reason = "";
        int missing = host_drives_from_directories(argv, named, &reason);
        if (missing >= 0)
            return host_refuse("cannot survey '", argv[missing], "': ", reason, (const char *)0);
    }
    if (drives) {
        write_drive_table();
        return 0;
    }
    // C, D, ... for the directories named, each typed as the prompt asks;
    // one that could not be made a drive is named as unread, and no pause
    // of its invalid letter may take the next one's.
    static char keys[host_drives_most + 1];
    int typed = 0;
    bool named_left_out = false;
    for (int i = 0; i < named; i++) {
        uint16_t drive = (uint16_t)(3 + i);
        if (host_drive_directory(drive))
            keys[typed++] = drive_letter(drive)[0];
        else
            named_left_out = true;
    }
    unread_before_volume = host_unread_count();
    named_directories = argv;
    named_count = named;
    if (named) {
        host_script_keys(keys);
        host_count_directories_once();
    }
    host_date_files_by(file_clock);
    if (disk_usage)
        host_count_allocated_space();
    if (older_edge >= 0 && !depth_given)
        max_depth = 3;
    if (json || rows || metrics || older_edge >= 0)
        keep_directory_tables(rows || older_edge >= 0 ? max_depth : 0, directory_walked);
    if (json || rows || metrics)
        host_report_unshown();
    // No prompt is drawn for these: without a line saying so, the wait for
    // a letter would be a blank screen.
    if ((json || rows || metrics) && !named && isatty(STDIN_FILENO))
        host_complain("type the letters of the drives to survey, then ESC (ostrel --drives lists them)",
                      (const char *)0);
    // Made before the walk, so that a FILE that cannot be written is said
    // before the time a survey takes.
    if (output_path)
        open_output(output_path);
    // The start by the clock, and by one that no setting of the clock
    // moves: the survey ends its duration after it started.
    int64_t started_ms = host_current_time_ms();
    uint64_t started_monotonic_ms = monotonic_ms();
    int status = run_program(run_survey);
    if (named_left_out)
        status = survey_incomplete;
    if (rows)
        out_flush();
    host_end_report();
    if (older_edge >= 0 && !json)
        write_listing();
    write_left_out();
    // A report of no drive would read as one of empty drives, and a
    // monitoring system would take it for one.
    if ((json || rows || metrics) && host_volume_count() == 0 && host_short_of_memory_count() == 0) {
        if (output_path)
            abandon_output();
        host_complain("no drive was surveyed, so no report is written", (const char *)0);
        return 1;
    }
    if (listing_short) {
        host_complain("the listing leaves directories out for lack of memory", (const char *)0);
        status = survey_incomplete;
    }
    if (json)
        write_json(started_ms / 1000, status);
    if (metrics) {
        uint64_t duration_ms = monotonic_ms() - started_monotonic_ms;
        write_metrics(duration_ms, started_ms + (int64_t)duration_ms);
    }
    if (output_path)
        commit_output();
    return status;
}
