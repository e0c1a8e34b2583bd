// browse.cpp: --browse: every directory of the walk kept as its walk ends, a line of progress on the terminal meanwhile, and the browser once the run has ended; or a saved scan browsed, and an earlier one read to compare with.
#include "survey/host/browse.h"

#include "survey/host/browse_screen.h"
#include "survey/host/browser.h"
#include "survey/host/compare.h"
#include "survey/host/older_than.h"
#include "survey/host/options.h"
#include "survey/host/output_file.h"
#include "survey/host/scan_reader.h"

#include "survey/survey_run.h"

#include <stdio.h>
#include <string.h>

static browsed_scan live, earlier;
static bool comparing;
static bool tree_short;  // memory ran out for a directory
static uint64_t started_ms, last_progress_ms;
static bool progress_shown;

// "Walked 1,234 directories, 56,789 files, 12.345 MB in 3.2 s: /usr/share",
// cut to the terminal's width, ten times a second at most.
static void show_progress(const char *path)
{
    uint64_t now = host_monotonic_ms();
    if (progress_shown && now - last_progress_ms < 100)
        return;
    if (!progress_shown)
        started_ms = now;
    last_progress_ms = now;
    progress_shown = true;
    int columns = 80, rows;
    host_view_size(&columns, &rows);
    char figure[40], counts[160];
    figure_text(live.tree.own_bytes, figure, sizeof figure);
    size_t directories = tree_size(&live.tree);
    uint64_t files = live.tree.own_files;
    char directory_count[32], file_count[32];
    count_text(directories, directory_count, sizeof directory_count);
    count_text(files, file_count, sizeof file_count);
    snprintf(counts, sizeof counts, "Walked %s director%s, %s file%s, %s MB in %.1f s: ", directory_count,
             directories == 1 ? "y" : "ies", file_count, files == 1 ? "" : "s", figure,
             (double)(now - started_ms) / 1000);
    line_alone(columns - 1);
    line_text(counts);
    line_name(path, line_room());
    size_t length;
    const char *line = line_built(&length);
    host_show_progress(line, length);
}

static void keep_directory(void *, const walked_directory &directory)
{
    if (tree_short)
        return;
    const char *path = host_directory_path(directory.drive, directory.path, directory.length);
    if (!path) {
        tree_short = true;
        return;
    }
    const char *name = path;
    if (directory.depth > 0) {
        const char *slash = strrchr(path, '/');
        name = slash ? slash + 1 : path;
    }
    if (!tree_add(&live.tree, directory.drive, name, strlen(name), directory.depth, *directory.table, directory.old,
                  directory.result == walk_complete))
        tree_short = true;
    show_progress(path);
}

// Before what was left unread is named below it.
static void clear_progress(void *)
{
    if (progress_shown)
        host_clear_progress();
}

static void browse_walk(void *, run_end *end)
{
    if (tree_short) {
        host_complain("memory ran out for the directories to browse", (const char *)0);
        end->status = survey_incomplete;
        return;
    }
    for (int i = 0; i < dated_bucket_count; i++)
        live.endings[i] = bucket_table[i];
    live.clock = options.file_clock;
    live.allocated = options.disk_usage;
    live.time = end->started_ms / 1000;
    live.live = true;
    if (older_between_rows()) {
        live.age_name = older_name();
        live.age_ending = older_cutoff();
    }
    // The scan saved (its sink ends before this one) is in its FILE
    // whatever becomes of the browser.
    commit_outputs();
    run_browser(&live, comparing ? &earlier : 0, options.older_edge);
}

survey_sink browse_sink(void)
{
    // An age between two rows' edges is the first edge: each directory
    // keeps the walk's tally of it, as no row's sums can tell it.
    live.tree.tallied = older_between_rows();
    return survey_sink{true, no_depth_limit, keep_directory, clear_progress, browse_walk, 0, 0};
}

// ---- Saved scans

struct scan_load {
    browsed_scan *scan;
    bool short_of_memory;
};

static bool keep_scanned(void *context, const scanned_directory &directory)
{
    scan_load &load = *(scan_load *)context;
    const char *name = directory.path + directory.name_at;
    if (tree_add(&load.scan->tree, directory.drive, name, strlen(name), directory.depth, directory.table,
                 old_tally{0, 0}, directory.complete))
        return true;
    load.short_of_memory = true;
    return false;
}

// The scan in `path` into `scan`, its header into `header`; false when it
// was refused or memory ran out, said on standard error.
static bool load_scan(const char *path, browsed_scan *scan, scan_header *header)
{
    scan_load load = {scan, false};
    if (!read_scan(path, header, keep_scanned, &load)) {
        if (load.short_of_memory)
            host_complain("memory ran out for the directories of '", path, "'", (const char *)0);
        tree_free(&scan->tree);
        return false;
    }
    for (int i = 0; i < dated_bucket_count; i++)
        scan->endings[i] = header->endings[i];
    scan->clock = header->clock;
    scan->allocated = header->allocated;
    scan->time = header->time;
    scan->live = false;
    return true;
}

int read_earlier_scan(void)
{
    scan_header header = {};
    bool read = load_scan(options.compare_path, &earlier, &header) &&
                scan_of_kind(options.compare_path, header, 0, options.file_clock, options.disk_usage);
    free_scan_header(&header);
    comparing = read;
    return read ? 0 : 1;
}

int browse_saved_scan(void)
{
    static browsed_scan saved;
    scan_header header = {}, earlier_header = {};
    bool read = load_scan(options.from_path, &saved, &header);
    if (read && given(given_compare))
        read = load_scan(options.compare_path, &earlier, &earlier_header) &&
               scan_of_kind(options.compare_path, earlier_header, options.from_path, header.clock, header.allocated);
    free_scan_header(&header);
    free_scan_header(&earlier_header);
    if (!read)
        return 1;
    // The old files the browser lists are dated by the scan's own rows.
    for (int i = 0; i < dated_bucket_count; i++)
        bucket_table[i] = saved.endings[i];
    run_browser(&saved, given(given_compare) ? &earlier : 0, options.older_edge);
    return 0;
}
