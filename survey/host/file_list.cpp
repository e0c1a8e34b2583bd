// file_list.cpp: the sink of --files: each file dated before the cutoff, named as the walk counts it (so each file once, at the link the tables count), a line of size, date and path, or with --null its raw path and a NUL.
#include "survey/host/file_list.h"

#include "survey/host/older_than.h"
#include "survey/host/options.h"
#include "survey/host/report_text.h"

#include "survey/survey_run.h"

#include "dosapi/host_shared/command_line_text.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// The walk's path of the file, its name and a "\" after the directory's
// path, as host_directory_path takes a directory's: it then spells the
// name as the host does.
static char *walk_path;
static size_t walk_path_size;
static bool to_terminal;  // a line's path shown as a terminal is sent one
static bool list_short;   // a file was left out for lack of memory

static const char *host_path_of(const found_file &file)
{
    size_t name_length = strlen(file.record->name), needed = file.length + name_length + 1;
    if (needed > walk_path_size) {
        size_t size = needed * 2;
        char *grown = (char *)realloc(walk_path, size);
        if (!grown)
            return 0;
        walk_path = grown;
        walk_path_size = size;
    }
    memcpy(walk_path, file.path, file.length);
    memcpy(walk_path + file.length, file.record->name, name_length);
    walk_path[needed - 1] = '\\';
    return host_directory_path(file.drive, walk_path, needed);
}

// The file's own local date, not held to the years a directory entry's
// holds: a file of 1969 says so.
static void out_file_date(const find_record &record)
{
    calendar_date date;
    host_found_date(record, &date);
    out_ending(age_bucket{0, date.year, (int16_t)(date.month + 1), date.day});
}

static void name_old_file(void *, const found_file &file)
{
    if (!older_file(*file.record))
        return;
    const char *path = host_path_of(file);
    if (!path) {
        list_short = true;
        return;
    }
    // For tar, rsync and xargs: the path exactly, whatever bytes it holds.
    if (given(given_null)) {
        out_bytes(path, strlen(path) + 1);
        return;
    }
    if (given(given_human_readable)) {
        char figure[human_size_columns + 1];
        int width = human_size_text(file.record->size, figure);
        out_text(figure + human_size_columns - width);
    } else {
        out_number(file.record->size);
    }
    out_byte('\t');
    out_file_date(*file.record);
    out_byte('\t');
    out_shown(path, to_terminal);
    out_byte('\n');
}

static void list_written(void *)
{
    out_flush();
}

static void say_what_is_left_out(void *, run_end *end)
{
    if (!list_short)
        return;
    host_complain("the file list leaves files out for lack of memory", (const char *)0);
    end->status = survey_incomplete;
}

survey_sink file_list_sink(void)
{
    to_terminal = !options.output_path && isatty(STDOUT_FILENO);
    survey_sink sink = {true, 0, 0, list_written, say_what_is_left_out, 0, name_old_file};
    return sink;
}
