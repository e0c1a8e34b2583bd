// json_report.cpp: --json, the sink that writes the whole report as one JSON object once the run has ended: the rows, each drive's table, what was left unread and the listing.
#include "survey/host/json_report.h"

#include "survey/host/listing.h"
#include "survey/host/options.h"
#include "survey/host/report_text.h"
#include "survey/host/sinks.h"
#include "survey/host/volumes.h"

#include "survey/survey_run.h"

#include "dosapi/host_shared/command_line_text.h"

// Writes the run's results as one JSON object, all from the callback that receives the run's end.
// write_json fixes the order of the fields, and each helper writes straight to the shared output,
// so the commas between fields are split among them: a helper that moves must take its leading or
// trailing comma along. Nothing is stored here; the figures come from the bucket table, volume
// records and unread list.
static void write_buckets(void)
{
    out_text(",\n  \"buckets\": [\n");
    for (int16_t i = 0; i < bucket_count; i++) {
        const age_bucket &row = bucket_table[i];
        out_text("    {\"range\": ");
        out_json_string(bucket_labels[i]);
        out_text(", \"ending\": ");
        // The last row has no Ending date, being open towards the past, so it gets null.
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
        // The bucket table supplies the bytes, but the file count is summed here over the volumes
        // that have a record.
        for (size_t volume = 0; volume < volume_records_kept(); volume++)
            files = add_saturating(files, volume_record_of(volume).table.files[i]);
        out_text(", \"files\": ");
        out_number(files);
        out_text(i + 1 < bucket_count ? "},\n" : "}\n");
    }
    out_text("  ],\n  \"total_bytes\": ");
    out_number(bucket_grand_total());
}

static void write_volumes(void)
{
    out_text(",\n  \"volumes\": [");
    for (size_t i = 0; i < host_volume_count(); i++) {
        uint16_t drive = host_volume(i);
        const char *directory = host_drive_directory(drive);
        // A volume without a record still gets one entry per bucket, all zeros, so the arrays keep
        // the same length.
        bool kept = i < volume_records_kept();
        out_text(i ? ",\n    {" : "\n    {");
        out_drive(drive);
        out_text(", ");
        out_json_path("directory", directory ? directory : "");
        out_text(", \"buckets\": [");
        for (int16_t bucket = 0; bucket < bucket_count; bucket++) {
            out_text(bucket ? ", {\"bytes\": " : "{\"bytes\": ");
            out_number(kept ? volume_record_of(i).table.bytes[bucket] : 0);
            out_text(", \"files\": ");
            out_number(kept ? volume_record_of(i).table.files[bucket] : 0);
            out_byte('}');
        }
        out_text("]}");
    }
    out_text(host_volume_count() ? "\n  ],\n" : "],\n");
}

static void write_unread(void)
{
    out_text(",\n  \"unread\": [");
    size_t unread = host_unread_count();
    // Only the first host_unread_kept entries can be listed; unread_count below still gives the
    // full number.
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
}

static void write_json(void *, run_end *end)
{
    out_to(host_output);
    char time_text[host_time_text_size];
    host_time_text(end->started_ms / 1000, time_text);
    out_text("{\n  \"version\": \"1.0\",\n  \"time\": ");
    out_json_string(time_text);
    write_buckets();
    write_volumes();
    out_text("  \"complete\": ");
    // A sink that marks the run incomplete in its own end callback, as the listing does, shows
    // here only if it ran earlier.
    out_text(end->status == survey_complete ? "true" : "false");
    write_unread();
    if (given(given_older_than))
        write_json_listing();
    out_text("\n}\n");
    out_flush();
}

survey_sink json_sink(void)
{
    return survey_sink{true, 0, 0, 0, write_json, 0, 0};
}
