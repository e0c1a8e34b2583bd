// compare.cpp: the change in old bytes between two saved scans: OLD kept as a hash of each directory's old bytes, NEW streamed past it, the directories that grew most kept best first and listed as text or JSON.
#include "survey/host/compare.h"

#include "survey/host/options.h"
#include "survey/host/output_file.h"
#include "survey/host/report_text.h"
#include "survey/host/scan_reader.h"

#include "dosapi/host_shared/command_line_text.h"

#include <stdlib.h>
#include <string.h>

// A directory is the same in two scans when its drive's directory and its
// path are: a letter may stand for another directory in the other scan.
// Its key is both, with a NUL between.
struct old_directory {
    char *key;
    size_t key_length;
    uint64_t old_bytes;
};
static old_directory *old_directories;  // open addressing, a power of two long
static size_t old_count, old_capacity;

// The bytes of `table` past the edge: in each scan its own Ending dates'.
static uint64_t older_bytes(const age_table &table)
{
    return sum_from(table.bytes, options.older_edge + 1);
}

// The key of a row, good until the next call; 0 when no memory is left.
static char *key_of(const scan_header &header, const scanned_directory &directory, size_t *length)
{
    static char *key;
    static size_t capacity;
    const char *drive_directory = "";
    for (size_t i = 0; i < header.drive_count; i++)
        if (header.drives[i] == directory.drive)
            drive_directory = header.directories[i];
    size_t directory_length = strlen(drive_directory), path_length = strlen(directory.path);
    *length = directory_length + 1 + path_length;
    if (*length + 1 > capacity) {
        char *grown = (char *)realloc(key, *length + 1);
        if (!grown)
            return 0;
        key = grown;
        capacity = *length + 1;
    }
    memcpy(key, drive_directory, directory_length + 1);
    memcpy(key + directory_length + 1, directory.path, path_length + 1);
    return key;
}

// FNV-1a.
static size_t hash_of(const char *key, size_t length)
{
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < length; i++)
        hash = (hash ^ (unsigned char)key[i]) * 1099511628211ull;
    return (size_t)hash;
}

// Where `key` is, or the empty slot it would take.
static old_directory *slot_of(const char *key, size_t length)
{
    size_t at = hash_of(key, length) & (old_capacity - 1);
    while (old_directories[at].key &&
           (old_directories[at].key_length != length || memcmp(old_directories[at].key, key, length) != 0))
        at = (at + 1) & (old_capacity - 1);
    return &old_directories[at];
}

// Kept at most half full.
static bool make_room(void)
{
    if (old_count * 2 < old_capacity)
        return true;
    size_t capacity = old_capacity ? old_capacity * 2 : 1024;
    old_directory *grown = (old_directory *)calloc(capacity, sizeof *grown);
    if (!grown)
        return false;
    old_directory *before = old_directories;
    size_t before_capacity = old_capacity;
    old_directories = grown;
    old_capacity = capacity;
    for (size_t i = 0; i < before_capacity; i++)
        if (before[i].key)
            *slot_of(before[i].key, before[i].key_length) = before[i];
    free(before);
    return true;
}

// The two scans read, and why a read stopped.
struct scans {
    const char *old_path, *new_path;
    scan_header old_header, new_header;
    bool kinds_checked, other_kind, short_of_memory;
};

// A directory of OLD to the depth listed; the first of a directory
// surveyed twice (its letter typed twice) stands.
static bool keep_old(void *context, const scanned_directory &directory)
{
    scans &both = *(scans *)context;
    if (directory.depth > options.max_depth)
        return true;
    size_t length;
    const char *key = key_of(both.old_header, directory, &length);
    if (!key || !make_room())
        return !(both.short_of_memory = true);
    old_directory *slot = slot_of(key, length);
    if (slot->key)
        return true;
    slot->key = (char *)malloc(length);
    if (!slot->key)
        return !(both.short_of_memory = true);
    memcpy(slot->key, key, length);
    slot->key_length = length;
    slot->old_bytes = older_bytes(directory.table);
    old_count++;
    return true;
}

// ---- The directories of NEW that grew most, best first: at most `top`

struct grown_directory {
    uint16_t drive;
    size_t depth;
    uint64_t now, then;
    char *path;
};
static grown_directory *grown;
static size_t grown_count, grown_capacity;

// Most growth first, equal growth by path.
static bool grew_before(uint64_t growth, const char *path, const grown_directory &other)
{
    uint64_t other_growth = other.now - other.then;
    return growth > other_growth || (growth == other_growth && strcmp(path, other.path) < 0);
}

// Room is taken as directories are listed, so a large --top costs only
// the directories that grew.
static bool offer_growth(const scanned_directory &directory, uint64_t now, uint64_t then)
{
    size_t top = options.top, at = grown_count;
    while (at > 0 && grew_before(now - then, directory.path, grown[at - 1]))
        at--;
    if (at == top)
        return true;
    if (grown_count == grown_capacity && grown_count < top) {
        size_t capacity = grown_capacity ? grown_capacity * 2 : 32;
        capacity = capacity < top ? capacity : top;
        grown_directory *more = (grown_directory *)realloc(grown, capacity * sizeof *more);
        if (!more)
            return false;
        grown = more;
        grown_capacity = capacity;
    }
    char *path = strdup(directory.path);
    if (!path)
        return false;
    if (grown_count == top)
        free(grown[--grown_count].path);
    memmove(grown + at + 1, grown + at, (grown_count - at) * sizeof *grown);
    grown[at] = grown_directory{directory.drive, directory.depth, now, then, path};
    grown_count++;
    return true;
}


bool scan_of_kind(const char *then_path, const scan_header &then, const char *now_path, host_file_clock clock,
                  bool allocated)
{
    const char *quote = now_path ? "'" : "";
    const char *now = now_path ? now_path : "this walk";
    if (then.clock != clock) {
        host_complain("'", then_path, "' dates files by ", clock_heading(then.clock), " (", scan_clock_words[then.clock],
                      "); ", quote, now, quote, " by ", clock_heading(clock), " (", scan_clock_words[clock], ")",
                      (const char *)0);
        return false;
    }
    if (then.allocated != allocated) {
        static const char *const sizes[] = {"files' lengths", "allocated space (--disk-usage)"};
        host_complain("'", then_path, "' counts ", sizes[then.allocated], "; ", quote, now, quote, " ", sizes[allocated],
                      (const char *)0);
        return false;
    }
    return true;
}

// Figures of one clock and one kind of size, or the refusal said.
static bool of_one_kind(scans &both)
{
    both.kinds_checked = true;
    const scan_header &now = both.new_header;
    both.other_kind = !scan_of_kind(both.old_path, both.old_header, both.new_path, now.clock, now.allocated);
    return !both.other_kind;
}

static bool compare_new(void *context, const scanned_directory &directory)
{
    scans &both = *(scans *)context;
    if (!both.kinds_checked && !of_one_kind(both))
        return false;
    if (directory.depth > options.max_depth)
        return true;
    uint64_t now = older_bytes(directory.table), then = 0;
    size_t length;
    const char *key = key_of(both.new_header, directory, &length);
    if (!key)
        return !(both.short_of_memory = true);
    if (old_capacity) {
        const old_directory *slot = slot_of(key, length);
        then = slot->key ? slot->old_bytes : 0;
    }
    if (now <= then || offer_growth(directory, now, then))
        return true;
    return !(both.short_of_memory = true);
}

// ---- The listing

static void out_time(int64_t seconds)
{
    char text[host_time_text_size];
    host_time_text(seconds, text);
    out_text(text);
}

// "Older than 1y, grown since 2026-12-04T15:00:00+00:00 (last written
// before 2026-01-04; then before 2025-12-04):", then the growth with its
// sign, the old bytes now and the path of each directory.
static void write_text(const scans &both)
{
    out_text("Older than ");
    out_text(bucket_edge_names[options.older_edge]);
    out_text(", grown since ");
    out_time(both.old_header.time);
    out_text(" (");
    out_text(clock_heading(both.new_header.clock));
    out_text(" before ");
    out_ending(both.new_header.endings[options.older_edge]);
    out_text("; then before ");
    out_ending(both.old_header.endings[options.older_edge]);
    out_text("):\n");
    out_flush();
    for (size_t i = 0; i < grown_count; i++) {
        char change[figure_columns + 2], now[figure_columns + 1];
        megabytes_text(grown[i].now - grown[i].then, change + 1);
        // The sign in the last blank before the figure, or before a figure
        // that has none.
        size_t blanks = strspn(change + 1, " ");
        if (blanks)
            change[blanks] = '+';
        else
            change[0] = '+';
        megabytes_text(grown[i].now, now);
        const char *shown = blanks ? change + 1 : change;
        host_say(host_output, shown, "  ", now, "  ", grown[i].path, (const char *)0);
    }
}

static void write_scan_dates(const char *name, const scan_header &header)
{
    out_text(",\n  \"");
    out_text(name);
    out_text("\": {\"time\": \"");
    out_time(header.time);
    out_text("\", \"before\": \"");
    out_ending(header.endings[options.older_edge]);
    out_text("\"}");
}

static void write_json(const scans &both)
{
    out_text("{\n  \"version\": \"1.0\",\n  \"edge\": ");
    out_json_string(bucket_edge_names[options.older_edge]);
    out_text(",\n  \"max_depth\": ");
    out_number(options.max_depth);
    out_text(",\n  \"top\": ");
    out_number(options.top);
    write_scan_dates("now", both.new_header);
    write_scan_dates("then", both.old_header);
    out_text(",\n  \"directories\": [");
    for (size_t i = 0; i < grown_count; i++) {
        out_text(i ? ",\n    {" : "\n    {");
        out_directory(grown[i].drive, grown[i].path, grown[i].depth);
        out_text(", \"bytes\": ");
        out_number(grown[i].now);
        out_text(", \"bytes_then\": ");
        out_number(grown[i].then);
        out_text(", \"change\": ");
        out_number(grown[i].now - grown[i].then);
        out_byte('}');
    }
    out_text(grown_count ? "\n  ]\n}\n" : "]\n}\n");
    out_flush();
}

// OLD read whole into the hash, then NEW read past it; with either not a
// sound scan, or not of one kind, nothing is listed.
int list_changes(void)
{
    scans both = {options.compare_path, options.from_path, {}, {}, false, false, false};
    if (options.output_path)
        open_output(output_document, options.output_path);
    bool read = read_scan(both.old_path, &both.old_header, keep_old, &both) &&
                read_scan(both.new_path, &both.new_header, compare_new, &both) &&
                (both.kinds_checked || of_one_kind(both));
    free_scan_header(&both.old_header);
    free_scan_header(&both.new_header);
    if (!read) {
        if (both.short_of_memory)
            host_complain("out of memory", (const char *)0);
        abandon_outputs();
        return 1;
    }
    if (given(given_json))
        write_json(both);
    else
        write_text(both);
    commit_outputs();
    return 0;
}
