// rows.cpp: --rows, the sink that writes one JSON line per directory as its walk ends, children before their parent.
#include "survey/host/rows.h"

#include "survey/host/options.h"
#include "survey/host/report_text.h"
#include "survey/host/sinks.h"

#include "dosapi/host_shared/command_line_text.h"

void out_row(const walked_directory &directory)
{
    const char *path = host_directory_path(directory.drive, directory.path, directory.length);
    out_byte('{');
    out_directory(directory.drive, path ? path : "", directory.depth);
    out_text(", \"bytes\": ");
    out_numbers(directory.table->bytes);
    out_text(", \"files\": ");
    out_numbers(directory.table->files);
    out_text(", \"complete\": ");
    out_text(directory.result == walk_complete ? "true" : "false");
    out_text("}\n");
}

static void write_row(void *, const walked_directory &directory)
{
    out_row(directory);
}

// The lines gathered so far are out before anything is said below them.
static void rows_written(void *)
{
    out_flush();
}

survey_sink rows_sink(void)
{
    return survey_sink{true, options.max_depth, write_row, rows_written, 0, 0, 0};
}
