// command_line.cpp: Ostrel's entry point on a host: its options and directories, the drive table, the report for scripts, where the old data lives, and the directories left unread.
#include "survey/age_buckets.h"
#include "survey/directory_totals.h"
#include "survey/survey_run.h"

#include "dosapi/host.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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
    "\n"
    "  --json            no live screen: the report as one JSON object on\n"
    "                    standard output at the end (see ostrel(1) for its fields)\n"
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
    "                    name, or with a slash its path below the DIRECTORY\n"
    "  --exclude-from=FILE  leave out what each line of FILE matches\n"
    "  --drives          print the drive table, one \"C: /\" line per drive, and exit\n"
    "  --help            print this help and exit\n"
    "  --version         print the version and exit\n"
    "\n"
    "Environment:\n"
    "  OSTREL_DRIVES=C=/home/me:D=/srv/data  the drive table when no DIRECTORY\n"
    "                                        is named\n"
    "  OSTREL_THREADS=N  threads that read directories ahead, 1 to 64\n"
    "\n"
    "Exit status: 0 when every directory was read; 2 when some could not be\n"
    "(each is named on standard error) or memory ran out; 1 on a refusal or a\n"
    "failed write.\n";

// ---- Output: gathered, then written in pieces as it is

static host_stream out_stream = host_output;
static char out_buffer[65536];
static size_t out_count;

static void out_flush(void)
{
    if (out_count)
        host_write(out_stream, out_buffer, out_count);
    out_count = 0;
}

static void out_to(host_stream stream)
{
    out_flush();
    out_stream = stream;
}

static void out_byte(char c)
{
    if (out_count == sizeof out_buffer)
        out_flush();
    out_buffer[out_count++] = c;
}

// --rows writes a line for every directory on the walk's own thread, so
// bytes go in by the run where they can.
static void out_bytes(const char *bytes, size_t count)
{
    if (count > sizeof out_buffer - out_count)
        out_flush();
    if (count > sizeof out_buffer) {
        host_write(out_stream, bytes, count);
        return;
    }
    memcpy(out_buffer + out_count, bytes, count);
    out_count += count;
}

static void out_text(const char *text)
{
    out_bytes(text, strlen(text));
}

// A decimal number, at least `digits` wide with leading zeros.
static void out_number(uint64_t value, int digits = 1)
{
    char text[24];
    int at = (int)sizeof text;
    do {
        text[--at] = (char)('0' + value % 10);
        value /= 10;
        digits--;
    } while (value || digits > 0);
    out_bytes(text + at, sizeof text - (size_t)at);
}

static bool same_text(const char *a, const char *b)
{
    while (*a && *a == *b)
        a++, b++;
    return *a == *b;
}

// ---- JSON

// The bytes of a UTF-8 sequence that starts at `text` and is valid (no
// overlong form, no surrogate, nothing past U+10FFFF); 0 when none does.
static int utf8_length(const unsigned char *text)
{
    unsigned char first = text[0];
    unsigned char low = 0x80, high = 0xbf;
    int length;
    if (first >= 0xc2 && first <= 0xdf)
        length = 2;
    else if (first >= 0xe0 && first <= 0xef)
        length = 3;
    else if (first >= 0xf0 && first <= 0xf4)
        length = 4;
    else
        return 0;
    if (first == 0xe0)
        low = 0xa0;
    else if (first == 0xed)
        high = 0x9f;
    else if (first == 0xf0)
        low = 0x90;
    else if (first == 0xf4)
        high = 0x8f;
    if (text[1] < low || text[1] > high)
        return 0;
    for (int i = 2; i < length; i++)
        if (text[i] < 0x80 || text[i] > 0xbf)
            return 0;
    return length;
}

static void out_hex_byte(unsigned char byte)
{
    static const char digits[] = "0123456789abcdef";
    out_byte(digits[byte >> 4]);
    out_byte(digits[byte & 15]);
}

static void out_hex_escape(unsigned char byte)
{
    out_text("\\u00");
    out_hex_byte(byte);
}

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
        } else if (int length = utf8_length(at)) {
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

static const char *skip_blanks(const char *text)
{
    while (*text == ' ')
        text++;
    return text;
}

// ---- Where the old data lives: each directory's table as its walk ends

static const char *const edge_names[dated_bucket_count] = {"1d", "1w", "2w", "3w", "4w", "2m",
                                                           "3m", "2q", "3q", "1y", "2y", "3y"};
static const size_t no_depth_limit = SIZE_MAX;

static bool rows;             // --rows
static int older_edge = -1;   // --older-than: the report's row 0-11, or -1
static size_t max_depth = no_depth_limit;
static size_t top = 20;

// Each volume's table, in the order of the volumes surveyed.
static age_table *volume_tables;
static size_t volume_tables_kept;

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

static void keep_volume_table(const age_table &table)
{
    size_t volume = host_volume_count();
    if (volume == 0)
        return;
    if (volume > volume_tables_kept) {
        age_table *grown = (age_table *)realloc(volume_tables, volume * sizeof(age_table));
        if (!grown)
            return;
        memset(grown + volume_tables_kept, 0, (volume - volume_tables_kept) * sizeof(age_table));
        volume_tables = grown;
        volume_tables_kept = volume;
    }
    volume_tables[volume - 1] = table;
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

static void out_drive(uint16_t drive)
{
    char letter[2] = {(char)(64 + drive), '\0'};
    out_text("\"drive\": ");
    out_json_string(letter);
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
        keep_volume_table(*directory.table);
    if (directory.depth > max_depth)
        return;
    if (rows)
        write_row(directory);
    else if (older_edge >= 0)
        offer_to_listing(directory);
}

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
    out_text(edge_names[older_edge]);
    out_text(" (last written before ");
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
    out_json_string(edge_names[older_edge]);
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
        out_json_string(skip_blanks(bucket_labels[i]));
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
            files = add_saturating(files, volume_tables[volume].files[i]);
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
        char letter[2] = {(char)(64 + drive), '\0'};
        out_text(i ? ",\n    {\"drive\": " : "\n    {\"drive\": ");
        out_json_string(letter);
        out_text(", ");
        out_json_path("directory", directory ? directory : "");
        out_text(", \"buckets\": [");
        for (int16_t bucket = 0; bucket < bucket_count; bucket++) {
            bool kept = i < volume_tables_kept;
            out_text(bucket ? ", {\"bytes\": " : "{\"bytes\": ");
            out_number(kept ? volume_tables[i].bytes[bucket] : 0);
            out_text(", \"files\": ");
            out_number(kept ? volume_tables[i].files[bucket] : 0);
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

// ---- After the run: what was left out, as du names it, and each drive
// whose walk memory cut short (its pause may have been read by nobody)

enum { unread_lines_most = 10 };

static void write_left_out(void)
{
    size_t unread = host_unread_count();
    for (size_t i = 0; i < unread && i < unread_lines_most; i++) {
        const char *path, *reason;
        host_unread(i, &path, &reason);
        host_say(host_errors, "ostrel: cannot read '", path, "': ", reason, (const char *)0);
    }
    if (unread > unread_lines_most) {
        char more[24];
        snprintf(more, sizeof more, "%zu", unread - unread_lines_most);
        host_say(host_errors, "ostrel: and ", more,
                 unread - unread_lines_most == 1 ? " more directory could not be read"
                                                 : " more directories could not be read",
                 (const char *)0);
    }
    for (size_t i = 0; i < host_short_of_memory_count(); i++)
        host_say(host_errors, "ostrel: '", host_drive_directory(host_short_of_memory(i)),
                 "' could not be surveyed completely for lack of memory", (const char *)0);
}

static void write_drive_table(void)
{
    for (uint16_t drive = 1; drive <= 26; drive++) {
        const char *directory = host_drive_directory(drive);
        char letter[2] = {(char)(64 + drive), '\0'};
        if (directory)
            host_say(host_output, letter, ": ", directory, (const char *)0);
    }
}

// ---- Options

// `argument` is the option `name` with its value after "=", or alone with
// its value the next argument; `value` is then that value, or 0 when none
// follows.
static bool valued_option(const char *argument, const char *name, int argc, char **argv, int *i, const char **value)
{
    size_t length = strlen(name);
    if (strncmp(argument, name, length) != 0 || (argument[length] != '\0' && argument[length] != '='))
        return false;
    if (argument[length] == '=')
        *value = argument + length + 1;
    else
        *value = *i + 1 < argc ? argv[++*i] : 0;
    return true;
}

// A decimal count from `least`, no sign, no blank; false for anything else.
static bool read_count(const char *text, size_t least, size_t *count)
{
    const size_t most = 1000000000;
    size_t value = 0;
    if (!*text)
        return false;
    for (; *text; text++) {
        if (*text < '0' || *text > '9')
            return false;
        value = value * 10 + (size_t)(*text - '0');
        if (value > most)
            return false;
    }
    *count = value;
    return value >= least;
}

static int out_of_memory(void)
{
    host_say(host_errors, "ostrel: out of memory", (const char *)0);
    return 1;
}

// Each line of `file` a pattern to leave out, without its line end; an
// empty line none. 0, or the exit status of a refusal.
static int exclude_from(const char *file)
{
    FILE *patterns = fopen(file, "r");
    if (!patterns)
        return host_refuse("ostrel", "cannot read patterns from '", file, "': ", strerror(errno), (const char *)0);
    char *line = 0;
    size_t capacity = 0;
    ssize_t length;
    bool kept = true;
    while (kept && (length = getline(&line, &capacity, patterns)) >= 0) {
        while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
            line[--length] = '\0';
        kept = length == 0 || host_exclude(line);
    }
    int error = ferror(patterns) ? errno : 0;
    free(line);
    fclose(patterns);
    if (error)
        return host_refuse("ostrel", "cannot read patterns from '", file, "': ", strerror(error), (const char *)0);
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

int main(int argc, char **argv)
{
    bool json = false, drives = false, options_ended = false, disk_usage = false;
    bool depth_given = false, top_given = false;
    host_file_clock clock = host_modified;
    // The directories named, gathered at the front of argv.
    int named = 0;
    for (int i = 1; i < argc; i++) {
        const char *argument = argv[i], *value = 0;
        if (options_ended || argument[0] != '-' || argument[1] == '\0') {
            argv[named++] = argv[i];
        } else if (same_text(argument, "--")) {
            options_ended = true;
        } else if (same_text(argument, "--help")) {
            out_text(usage);
            out_flush();
            return 0;
        } else if (same_text(argument, "--version")) {
            out_text("ostrel 1.0\n");
            out_flush();
            return 0;
        } else if (same_text(argument, "--json")) {
            json = true;
        } else if (same_text(argument, "--drives")) {
            drives = true;
        } else if (same_text(argument, "--rows")) {
            rows = true;
        } else if (same_text(argument, "--disk-usage")) {
            disk_usage = true;
        } else if (valued_option(argument, "--exclude-from", argc, argv, &i, &value)) {
            if (!value)
                return host_refuse("ostrel", "option '--exclude-from' needs a value", (const char *)0);
            if (int failed = exclude_from(value))
                return failed;
        } else if (valued_option(argument, "--exclude", argc, argv, &i, &value)) {
            if (!value)
                return host_refuse("ostrel", "option '--exclude' needs a value", (const char *)0);
            if (!host_exclude(value))
                return out_of_memory();
        } else if (valued_option(argument, "--older-than", argc, argv, &i, &value) ||
                   valued_option(argument, "--max-depth", argc, argv, &i, &value) ||
                   valued_option(argument, "--top", argc, argv, &i, &value) ||
                   valued_option(argument, "--time", argc, argv, &i, &value)) {
            char option[16];
            snprintf(option, sizeof option, "%.*s", (int)strcspn(argument, "="), argument);
            if (!value)
                return host_refuse("ostrel", "option '", option, "' needs a value", (const char *)0);
            if (same_text(option, "--older-than")) {
                older_edge = -1;
                for (int edge = 0; edge < dated_bucket_count; edge++)
                    if (same_text(value, edge_names[edge]))
                        older_edge = edge;
                if (older_edge < 0)
                    return host_refuse("ostrel", "--older-than: \"", value,
                                       "\" is none of 1d 1w 2w 3w 4w 2m 3m 2q 3q 1y 2y 3y", (const char *)0);
            } else if (same_text(option, "--max-depth")) {
                if (!read_count(value, 0, &max_depth))
                    return host_refuse("ostrel", "--max-depth: \"", value, "\" is not a count of levels, 0 or more",
                                       (const char *)0);
                depth_given = true;
            } else if (same_text(option, "--top")) {
                if (!read_count(value, 1, &top))
                    return host_refuse("ostrel", "--top: \"", value, "\" is not a count of 1 or more",
                                       (const char *)0);
                top_given = true;
            } else {
                bool known = false;
                for (const clock_word &word : clock_words)
                    if (same_text(value, word.word)) {
                        clock = word.clock;
                        known = true;
                    }
                if (!known)
                    return host_refuse("ostrel", "--time: \"", value,
                                       "\" names no time of a file (mtime, atime or ctime)", (const char *)0);
            }
        } else {
            return host_refuse("ostrel", "unrecognized option '", argument, "'", (const char *)0);
        }
    }
    if (json && drives)
        return host_refuse("ostrel", "--json and --drives do not go together", (const char *)0);
    if (rows && (json || drives || older_edge >= 0))
        return host_refuse("ostrel", "--rows and ", json ? "--json" : drives ? "--drives" : "--older-than",
                           " do not go together", (const char *)0);
    if (top_given && older_edge < 0)
        return host_refuse("ostrel", "--top is for --older-than", (const char *)0);
    if (depth_given && older_edge < 0 && !rows)
        return host_refuse("ostrel", "--max-depth is for --older-than or --rows", (const char *)0);
    if (named > host_drives_most) {
        char count[24];
        snprintf(count, sizeof count, "%d", named);
        return host_refuse("ostrel", count, " directories named; at most 24 can be drives", (const char *)0);
    }
    host_check_settings();
    if (named) {
        const char *reason = "";
        int missing = host_drives_from_directories(argv, named, &reason);
        if (missing >= 0)
            return host_refuse("ostrel", "cannot survey '", argv[missing], "': ", reason, (const char *)0);
    }
    if (drives) {
        write_drive_table();
        return 0;
    }
    // C, D, ... for the directories named, each typed as the prompt asks.
    static char keys[host_drives_most + 1];
    for (int i = 0; i < named; i++)
        keys[i] = (char)('C' + i);
    if (named) {
        host_script_keys(keys);
        host_count_directories_once();
    }
    host_date_files_by(clock);
    if (disk_usage)
        host_count_allocated_space();
    if (older_edge >= 0 && !depth_given)
        max_depth = 3;
    if (json || rows || older_edge >= 0)
        keep_directory_tables(json && older_edge < 0 && !rows ? 0 : max_depth, directory_walked);
    if (json || rows)
        host_report_unshown();
    int64_t started = current_time();
    int status = run_program(run_survey);
    if (rows)
        out_flush();
    host_end_report();
    if (older_edge >= 0 && !json)
        write_listing();
    write_left_out();
    if (listing_short) {
        host_say(host_errors, "ostrel: the listing leaves directories out for lack of memory", (const char *)0);
        status = survey_incomplete;
    }
    if (json)
        write_json(started, status);
    return status;
}
