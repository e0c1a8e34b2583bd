// ostrel.cpp: Ostrel's entry point on a host: the options read and checked, a saved scan's changes listed or the drive table made, the outputs chosen as sinks of the one walk, the survey run, and what was left out named.
#include "survey/host/browse.h"
#include "survey/host/compare.h"
#include "survey/host/file_list.h"
#include "survey/host/json_report.h"
#include "survey/host/listing.h"
#include "survey/host/metrics.h"
#include "survey/host/older_than.h"
#include "survey/host/option_rules.h"
#include "survey/host/options.h"
#include "survey/host/output_file.h"
#include "survey/host/report_text.h"
#include "survey/host/rows.h"
#include "survey/host/scan_file.h"
#include "survey/host/sinks.h"
#include "survey/host/volumes.h"
#include "survey/survey_run.h"

#include "dosapi/host.h"

#include <stdio.h>
#include <unistd.h>

// The survey itself is the DOS program's, untouched: directories named
// become the drive table and the run gets their letters as keys, then ESC.

// The outputs, each chosen when any of the options it is for was given,
// and handed the walk's directories in this order: the listing's word on
// what it left out comes before the JSON report that says whether the
// survey is complete.
// The browser takes --older-than for its first edge, and lists nothing.
struct output_choice {
    unsigned options_given, options_not_given;
    survey_sink (*sink)(void);
};
static const output_choice outputs[] = {
    {1u << given_json | 1u << given_metrics, 0, volumes_sink},
    {1u << given_rows, 0, rows_sink},
    {1u << given_save, 0, save_sink},
    {1u << given_older_than, 1u << given_browse | 1u << given_metrics | 1u << given_files, listing_sink},
    {1u << given_files, 0, file_list_sink},
    {1u << given_json, 0, json_sink},
    {1u << given_metrics, 0, metrics_sink},
    {1u << given_browse, 0, browse_sink},
};
static_assert(sizeof outputs / sizeof *outputs <= sinks_most, "a sink for every output");

static void choose_outputs(void)
{
    for (const output_choice &output : outputs)
        if (options.given & output.options_given && !(options.given & output.options_not_given))
            add_sink(output.sink());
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

// The drive table of the directories named: 0, or the exit status of its
// refusal.
static int make_drive_table(void)
{
    if (options.named_count > host_drives_most) {
        char count[24];
        snprintf(count, sizeof count, "%d", options.named_count);
        return host_refuse(count, " directories named; at most 24 can be drives", (const char *)0);
    }
    host_check_settings();
    if (!options.named_count)
        return 0;
    const char *reason = "";
    int missing = host_drives_from_directories(options.named, options.named_count, &reason);
    if (missing >= 0)
        return host_refuse("cannot survey '", options.named[missing], "': ", reason, (const char *)0);
    return 0;
}

// C, D, ... for the directories named, each typed as the prompt asks; one
// that could not be made a drive is named as unread, and no pause of its
// invalid letter may take the next one's. Whether one was left out so.
static bool type_named_drives(void)
{
    static char keys[host_drives_most + 1];
    int typed = 0;
    bool left_out = false;
    for (int i = 0; i < options.named_count; i++) {
        uint16_t drive = (uint16_t)(3 + i);
        if (host_drive_directory(drive))
            keys[typed++] = drive_letter(drive)[0];
        else
            left_out = true;
    }
    if (options.named_count) {
        host_script_keys(keys);
        host_count_directories_once();
    }
    return left_out;
}

// The walk as the options set it, and its outputs listening to it.
static void prepare_walk(void)
{
    host_date_files_by(options.file_clock);
    if (options.disk_usage)
        host_count_allocated_space();
    fix_older_cutoff(current_time());
    choose_outputs();
    listen_to_walks();
    if (!sinks_unshown())
        return;
    host_report_unshown();
    // No prompt is drawn: without a line saying so, the wait for a letter
    // would be a blank screen.
    if (!options.named_count && isatty(STDIN_FILENO))
        host_complain("type the letters of the drives to survey, then ESC (ostrel --drives lists them)",
                      (const char *)0);
}

int main(int argc, char **argv)
{
    host_name_program("ostrel");
    int read = read_options(argc, argv);
    if (read != options_read)
        return read;
    if (int refused = check_options())
        return refused;
    // A saved scan is read in place of a walk: no drive table is made.
    if (given(given_from))
        return given(given_browse) ? browse_saved_scan() : list_changes();
    if (int refused = make_drive_table())
        return refused;
    if (given(given_compare))
        if (int refused = read_earlier_scan())
            return refused;
    if (given(given_drives)) {
        write_drive_table();
        return 0;
    }
    bool named_left_out = type_named_drives();
    prepare_walk();
    // Made before the walk, so that a FILE that cannot be written is said
    // before the time a survey takes.
    if (options.output_path)
        open_output(output_document, options.output_path);
    // The start by the clock, and by one that no setting of the clock
    // moves: the survey ends its duration after it started.
    int64_t started_ms = host_current_time_ms();
    uint64_t started_monotonic_ms = host_monotonic_ms();
    if (options.save_path)
        open_scan(options.save_path, started_ms);
    int status = run_program(run_survey);
    if (named_left_out)
        status = survey_incomplete;
    host_end_report();
    sinks_shown();
    write_left_out();
    // A report of no drive would read as one of empty drives, and a
    // monitoring system would take it for one; a scan of none, as one to
    // compare with.
    if ((sinks_unshown() || options.save_path) && host_volume_count() == 0 && host_short_of_memory_count() == 0) {
        abandon_outputs();
        host_complain("no drive was surveyed, so no ", sinks_unshown() ? "report" : "scan", " is written",
                      (const char *)0);
        return 1;
    }
    run_end end = {status, started_ms, host_monotonic_ms() - started_monotonic_ms};
    sinks_ended(&end);
    commit_outputs();
    return end.status;
}
