// metrics.cpp: --metrics, the sink that writes each drive's figures in the Prometheus text exposition format once the run has ended.
#include "survey/host/metrics.h"

#include "survey/host/older_than.h"
#include "survey/host/options.h"
#include "survey/host/report_text.h"
#include "survey/host/sinks.h"
#include "survey/host/volumes.h"

#include "dosapi/host_shared/command_line_text.h"

#include <time.h>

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

// The name of the age of row `row` in the series: its edge's, or "older".
static const char *age_name(int16_t row)
{
    return row < dated_bucket_count ? bucket_edge_names[row] : "older";
}

// Which dates each age holds, for the HELP line: the report's rows, each
// from its Ending date up to the day before the row above it.
static void out_age_dates(void)
{
    out_text(" by the local date ");
    out_text(clock_help(options.file_clock));
    out_text("; age \"");
    out_text(age_name(0));
    out_text("\" holds ");
    out_ending(bucket_table[0]);
    out_text(" (today, from local midnight) and every later date");
    for (int16_t i = 1; i < dated_bucket_count; i++) {
        out_text(", \"");
        out_text(age_name(i));
        out_text("\" ");
        out_ending(bucket_table[i]);
        out_text(" to ");
        out_day_before(bucket_table[i - 1]);
    }
    out_text(", \"");
    out_text(age_name(dated_bucket_count));
    out_text("\" every date before ");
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
    for (size_t volume = 0; volume < host_volume_count() && volume < volume_records_kept(); volume++) {
        if (surveyed_again(volume))
            continue;
        const age_table &table = volume_record_of(volume).table;
        for (int16_t i = 0; i < bucket_count; i++) {
            out_text(name);
            out_volume_labels(host_volume(volume));
            out_text(",age=\"");
            out_text(age_name(i));
            out_text("\"} ");
            out_number(bytes ? table.bytes[i] : table.files[i]);
            out_byte('\n');
        }
    }
}

// One family of the old-data series: its name, and whether its samples
// count bytes or files.
struct old_data_family {
    const char *name;
    bool bytes;
};

// One sample of `family` for the drive: of the `bytes` and `files` dated
// before the cutoff `older_than` names, the family's figure. Any cutoff's
// sample is this one call, whoever counted its figures.
static void out_old_data_sample(const old_data_family &family, uint16_t drive, const char *older_than, uint64_t bytes,
                                uint64_t files)
{
    out_text(family.name);
    out_volume_labels(drive);
    out_text(",older_than=\"");
    out_text(older_than);
    out_text("\"} ");
    out_number(family.bytes ? bytes : files);
    out_byte('\n');
}

// Each edge's sample for every drive: the rows below the edge summed.
static void out_old_data_series(const old_data_family &family)
{
    for (size_t volume = 0; volume < host_volume_count() && volume < volume_records_kept(); volume++) {
        if (surveyed_again(volume))
            continue;
        const volume_record &record = volume_record_of(volume);
        const age_table &table = record.table;
        for (int16_t edge = 0; edge < dated_bucket_count; edge++)
            out_old_data_sample(family, host_volume(volume), bucket_edge_names[edge], sum_from(table.bytes, edge + 1),
                                sum_from(table.files, edge + 1));
        if (older_age_given()) {
            old_tally old = older_in(table, record.old);
            out_old_data_sample(family, host_volume(volume), older_name(), old.bytes, old.files);
        }
    }
}

// A further cutoff for the HELP line: every date before the day `cutoff`
// gives.
static void out_cutoff_dates(const char *older_than, const age_bucket &cutoff)
{
    out_text(", \"");
    out_text(older_than);
    out_text("\" every date before ");
    out_ending(cutoff);
}

// Which dates each older_than holds, for the HELP line: everything before
// its edge's Ending date, so "1d" is everything before today.
static void out_older_than_dates(void)
{
    out_text(" by the local date ");
    out_text(clock_help(options.file_clock));
    out_text("; older_than \"");
    out_text(bucket_edge_names[0]);
    out_text("\" holds every date before ");
    out_ending(bucket_table[0]);
    out_text(" (today)");
    for (int16_t edge = 1; edge < dated_bucket_count; edge++)
        out_cutoff_dates(bucket_edge_names[edge], bucket_table[edge]);
    if (older_age_given())
        out_cutoff_dates(older_name(), older_cutoff());
    out_text(".\n");
}

static void write_old_data(void)
{
    out_text(
        "# HELP ostrel_old_data_bytes Bytes of the files each drive holds dated before a cutoff, all the ages "
        "below it (the clock --time names dates them),");
    out_older_than_dates();
    out_text("# TYPE ostrel_old_data_bytes gauge\n");
    out_old_data_series(old_data_family{"ostrel_old_data_bytes", true});
    out_text(
        "# HELP ostrel_old_data_files Files each drive holds dated before a cutoff, all the ages below it (the "
        "clock --time names dates them),");
    out_older_than_dates();
    out_text("# TYPE ostrel_old_data_files gauge\n");
    out_old_data_series(old_data_family{"ostrel_old_data_files", false});
}

// A per-drive gauge: each volume's `value`, a drive surveyed twice once.
static void out_volume_gauge(const char *name, size_t (*value)(const volume_record &record))
{
    for (size_t volume = 0; volume < host_volume_count() && volume < volume_records_kept(); volume++) {
        if (surveyed_again(volume))
            continue;
        out_text(name);
        out_volume_labels(host_volume(volume));
        out_text("} ");
        out_number(value(volume_record_of(volume)));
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

static void write_completeness(void)
{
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
    for (int i = 0; i < options.named_count; i++) {
        uint16_t drive = (uint16_t)(3 + i);
        if (!host_drive_directory(drive))
            out_never_surveyed(drive, options.named[i]);
    }
}

static void write_metrics(void *, run_end *end)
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
    write_old_data();
    write_completeness();
    out_metric_head("ostrel_scan_duration_seconds", "How long the survey took, in seconds.");
    out_text("ostrel_scan_duration_seconds ");
    out_seconds(end->duration_ms);
    out_metric_head("ostrel_scan_end_timestamp_seconds", "When the survey ended, in seconds since 1970 UTC.");
    out_text("ostrel_scan_end_timestamp_seconds ");
    int64_t ended_ms = end->started_ms + (int64_t)end->duration_ms;
    out_seconds(ended_ms > 0 ? (uint64_t)ended_ms : 0);
    out_metric_head("ostrel_build_info", "The version of ostrel that surveyed the drives.");
    out_text("ostrel_build_info{version=\"1.0\"} 1\n");
    out_flush();
}

survey_sink metrics_sink(void)
{
    return survey_sink{true, 0, 0, 0, write_metrics, 0, 0};
}
