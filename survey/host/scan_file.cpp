// scan_file.cpp: the sink of --save: the scan's header line once the walk has dated its rows, then each directory's row as --rows writes it, gathered apart from any document and written to the scan's own file.
#include "survey/host/scan_file.h"

#include "survey/host/options.h"
#include "survey/host/output_file.h"
#include "survey/host/report_text.h"
#include "survey/host/rows.h"
#include "survey/host/scan_reader.h"

#include "dosapi/host_shared/command_line_text.h"

static void write_scan(const char *bytes, size_t count)
{
    write_output(output_scan, bytes, count);
}

// Its own buffer, so that a row of the scan neither flushes nor joins a
// line of --rows or of the report on standard output.
static out_file scan_out = {write_scan, 0, {}};
static int64_t scan_started_ms;
static bool header_written;

void open_scan(const char *path, int64_t started_ms)
{
    scan_started_ms = started_ms;
    open_output(output_scan, path);
}

// {"scan": 1, "time": ..., "clock": "mtime", "size": "apparent", "endings":
// [12 dates], "drives": [{"drive": "C", "directory": "/srv"}, ...]}: the
// buckets' dates are the run's once its walk has begun.
static void write_header(void)
{
    header_written = true;
    char time_text[host_time_text_size];
    host_time_text(scan_started_ms / 1000, time_text);
    out_text("{\"scan\": ");
    out_number(scan_version);
    out_text(", \"time\": ");
    out_json_string(time_text);
    out_text(", \"clock\": \"");
    out_text(scan_clock_words[options.file_clock]);
    out_text("\", \"size\": \"");
    out_text(scan_size_words[options.disk_usage]);
    out_text("\", \"endings\": [");
    for (int16_t i = 0; i < dated_bucket_count; i++) {
        out_text(i ? ", \"" : "\"");
        out_ending(bucket_table[i]);
        out_byte('"');
    }
    out_text("], \"drives\": [");
    bool first = true;
    for (uint16_t drive = 1; drive <= 26; drive++)
        if (const char *directory = host_drive_directory(drive)) {
            out_text(first ? "{" : ", {");
            out_drive(drive);
            out_text(", ");
            out_json_path("directory", directory);
            out_byte('}');
            first = false;
        }
    out_text("]}\n");
}

static void save_row(void *, const walked_directory &directory)
{
    out_gather_into(&scan_out);
    if (!header_written)
        write_header();
    out_row(directory);
    out_gather_into(0);
}

static void save_ended(void *, run_end *)
{
    out_gather_into(&scan_out);
    if (!header_written)
        write_header();
    out_flush();
    out_gather_into(0);
}

survey_sink save_sink(void)
{
    return survey_sink{false, no_depth_limit, save_row, 0, save_ended, 0, 0};
}
