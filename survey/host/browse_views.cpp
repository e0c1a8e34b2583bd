// browse_views.cpp: the browser's other screens: a row's ages, the old files of the directory shown, the keys, and the note of a terminal too small.
#include "survey/host/browse_views.h"

#include "survey/host/browse_directory_view.h"
#include "survey/host/browse_files.h"
#include "survey/host/browse_rows.h"
#include "survey/host/browse_screen.h"
#include "survey/host/report_text.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

void draw_too_small(void)
{
    frame_start(browser.columns, browser.screen_rows);
    char text[96];
    snprintf(text, sizeof text, "The browser needs %dx%d or more; this terminal is %dx%d (q quits)", least_columns,
             least_rows, browser.columns, browser.screen_rows);
    line_text(text);
    frame_put_line(1, false);
    // Every other row is put too, with nothing built, so it comes out blank.
    for (int row = 2; row <= browser.screen_rows; row++)
        frame_put_line(row, false);
    frame_show();
}

// Goes by the size last stored, so measure must have run first.
bool fits(void)
{
    return browser.columns >= least_columns && browser.screen_rows >= least_rows;
}

void measure(void)
{
    int width, height;
    // When the size can't be had, the one known before stays in use.
    if (host_view_size(&width, &height)) {
        browser.columns = width;
        browser.screen_rows = height;
    }
}

// Waits for a key, each resize drawn by `draw`; the key.
int view_key(void (*draw)(void))
{
    // A resize never reaches the caller. The size is read before the choice of screen, so `draw`
    // runs only when the terminal is large enough.
    for (;;) {
        int key = host_view_key();
        if (key != host_view_resized)
            return key;
        measure();
        if (fits())
            draw();
        else
            draw_too_small();
    }
}

// The rest of a screen from row `at` blank, `last` on its last row, and
// the screen sent.
static void end_view(int at, const char *last)
{
    // Rows count from 1 and the last is held for `last`; with `at` already there, no blank row is
    // put.
    while (at < browser.screen_rows)
        frame_put_line(at++, false);
    line_text(last);
    frame_put_line(browser.screen_rows, false);
    frame_show();
}

// Kept here because the draw function given to view_key takes no arguments. It points at the
// caller's row, which must stay in place until show_table returns.
static const shown_row *table_row;

// Builds the line but leaves putting it to the caller. The figures end at columns 55 (38 + 17) and
// 69 (55 + 14), under the headings draw_table sets with the same widths.
static void put_table_row(const char *label, const age_bucket *ending, uint64_t bytes, uint64_t files, bool old)
{
    char figure[40], count[32];
    figure_text(bytes, figure, sizeof figure);
    count_text(files, count, sizeof count);
    line_text(old ? "* " : "  ");
    line_text(label);
    line_pad_to(26);
    if (ending)
        put_ending(*ending);
    line_pad_to(38);
    line_right(figure, 17);
    line_right(count, 14);
}

// The report's rows for the row selected, those wholly older than the
// edge marked: past a row's edge, or past the row the age lies in.
static void draw_table(void)
{
    const shown_row &row = *table_row;
    age_table table;
    old_tally old;
    row_table(row, row.kind == row_gone, &table, &old);
    // With the edge at row 3, rows 4 on are marked. With an age lying in row 3 the marks also
    // begin at 4, since row 3 may hold files on both sides of it.
    int last_unmarked = browser.edge == edge_age ? browser.age_place : browser.edge;
    // A row that is gone has its figures from the earlier scan, so the Ending dates must be that
    // scan's too.
    const browsed_scan *of = row.kind == row_gone ? browser.earlier : browser.scan;
    frame_start(browser.columns, browser.screen_rows);
    line_text(row.kind == row_files ? "The files directly in " : "All below ");
    line_name(row.kind == row_directory ? level_path(browser.level_count - 1, row.directory)
                                        : level_path(browser.level_count - 1),
              line_room());
    if (row.kind == row_gone)
        line_text(" (gone: as it was)");
    frame_put_line(1, false);
    line_text("  Age");
    line_pad_to(26);
    line_text("Ending");
    line_pad_to(38);
    line_right("MB", 17);
    line_right("Files", 14);
    frame_put_line(2, true);
    int at = 3;
    // Buckets stop two rows short of the bottom, leaving one row for the total and the last for
    // the note. On a short terminal the later buckets are left out, but the total still counts
    // them.
    for (int i = 0; i < bucket_count && at < browser.screen_rows; i++)
        if (at < browser.screen_rows - 1) {
            // Only dated rows have an Ending date; the others pass 0, which leaves the column
            // blank and keeps the index inside endings.
            put_table_row(bucket_labels[i], i < dated_bucket_count ? &of->endings[i] : 0, table.bytes[i],
                          table.files[i], i > last_unmarked);
            frame_put_line(at++, false);
        }
    if (at < browser.screen_rows) {
        put_table_row("Total", 0, sum_from(table.bytes, 0), sum_from(table.files, 0), false);
        frame_put_line(at++, false);
    }
    end_view(at, browser.edge == edge_age ? "* wholly older than the edge; any key goes back"
                                          : "* older than the edge; any key goes back");
}

// The old files of the directory shown, read when asked for.
static old_file *old_files;
// Shared with draw_old_files, which must be able to draw again at a resize without reading the
// directory anew. old_files_top is the index of the first file shown.
static size_t old_file_count, old_files_top;
// An errno value, or 0 when the files were read.
static int old_files_error;

static void draw_old_files(void)
{
    frame_start(browser.columns, browser.screen_rows);
    line_text("Old files in ");
    line_name(level_path(browser.level_count - 1), line_room());
    frame_put_line(1, false);
    line_text("Files directly in it ");
    line_text(clock_heading(browser.scan->clock));
    line_text(" before ");
    put_ending(edge_ending());
    line_text(", largest first");
    frame_put_line(2, false);
    // Four rows are not the list's: three of heading above it and the keys on the last.
    int height = browser.screen_rows - 4;
    if (old_files_error) {
        // A scan not walked in this run may come from another host, so a missing directory is told
        // apart from one that failed to read.
        line_text(old_files_error == ENOENT && !browser.scan->live ? "It is not on this host: "
                                                                   : "It cannot be read: ");
        line_text(strerror(old_files_error));
        frame_put_line(3, false);
    } else {
        char count[64];
        snprintf(count, sizeof count, "%zu file%s", old_file_count, old_file_count == 1 ? "" : "s");
        line_text(count);
        frame_put_line(3, false);
    }
    for (int i = 0; i < height; i++) {
        size_t at = old_files_top + (size_t)i;
        // Rows past the last file, or all of them after an error, are put blank.
        if (!old_files_error && at < old_file_count) {
            char figure[40], date[host_time_text_size];
            count_text(old_files[at].size, figure, sizeof figure);
            host_time_text(old_files[at].time, date);
            // Keeps the first ten characters, the year, month and day, and drops the time.
            date[10] = '\0';
            line_right(figure, 26);
            line_text(" bytes  ");
            line_text(date);
            line_text("  ");
            // Last on the line, so a long name is cut and the figure and date stay whole.
            line_name(old_files[at].name, line_room());
        }
        // The list fills rows 4 to screen_rows - 1.
        frame_put_line(4 + i, false);
    }
    line_text("Up, Down, PgUp, PgDn, Home, End move; any other key goes back");
    frame_put_line(browser.screen_rows, false);
    frame_show();
}

// A move through a list of `count` rows, `height` of them shown: the
// position after it, or -1 when the key is no move.
long moved(int key, size_t at, size_t count, size_t height)
{
    // An empty list has 0 as its last position too, so each move in it gives 0 and not -1.
    size_t last = count ? count - 1 : 0;
    if (key == host_key_extended + 72 || key == 'k')
        return at ? (long)at - 1 : 0;
    if (key == host_key_extended + 80 || key == 'j')
        return (long)(at < last ? at + 1 : last);
    // A page stops at the ends: with 40 rows and 20 shown, a page back from 5 gives 0, and a page
    // on from 30 gives 39. The comparison comes first because at - height would wrap, being
    // unsigned.
    if (key == host_key_extended + 73)
        return (long)(at > height ? at - height : 0);
    if (key == host_key_extended + 81)
        return (long)(at + height < last ? at + height : last);
    if (key == host_key_extended + 71)
        return 0;
    if (key == host_key_extended + 79)
        return (long)last;
    return -1;
}

// Must not be called with the top shown, which take_key sees to: when level 0 is the top, level 1
// is taken to exist.
void show_old_files(void)
{
    // The first directory below the top is the drive's.
    size_t drive = browser.levels[0].directory;
    if (is_top(drive, browser.scan))
        drive = browser.levels[1].directory;
    old_files_asked asked = {level_path(browser.level_count - 1), strlen(tree_name(&browser.scan->tree, drive)),
                             browser.edge, browser.scan->clock, browser.scan->allocated};
    // Read once, before the first draw; moving and resizing then work from the list held.
    old_files_error = read_old_files(asked, &old_files, &old_file_count);
    old_files_top = 0;
    for (;;) {
        draw_old_files();
        int key = view_key(draw_old_files);
        // Worked out after the key, as a resize during the wait may have changed the rows.
        size_t height = (size_t)(browser.screen_rows - 4);
        // What moves is the first file shown, not a selection. With 100 files and 20 rows it runs
        // from 0 to 80, so moved is given 81 positions; when all fit there is only position 0.
        size_t last_top = old_file_count > height ? old_file_count - height : 0;
        long at = moved(key, old_files_top, last_top + 1, height);
        if (at < 0)
            break;
        old_files_top = (size_t)at;
    }
    free_old_files(old_files, old_file_count);
    // Cleared so that nothing outside this screen's run keeps a pointer to freed files.
    old_files = 0;
    old_file_count = 0;
}

static const char *const help_lines[] = {
    "Up, Down (k, j)      move the selection",
    "PgUp, PgDn           a screen up or down",
    "Home, End            the first or the last row",
    "Enter, Right         open the directory selected",
    "Left, Backspace      go up to the directory above",
    "<  >                 the edge one row younger or older (1d ... 3y)",
    "s                    sort by old bytes, total bytes, old share, name",
    "t                    the ages of the row selected: the report's rows",
    "f                    the old files directly in this directory",
    "?                    this help",
    "q, ESC               quit",
    "",
    "A row marked ! holds a directory that could not be read; + is new",
    "since the earlier scan, - is gone.",
};

static void draw_help(void)
{
    frame_start(browser.columns, browser.screen_rows);
    line_text("ostrel --browse: the keys");
    frame_put_line(1, false);
    int at = 2;
    for (const char *text : help_lines)
        if (at < browser.screen_rows) {
            line_text(text);
            frame_put_line(at++, false);
        }
    end_view(at, "Any key goes back");
}

void show_table(const shown_row &row)
{
    table_row = &row;
    // Drawn here first, because view_key draws only after a resize.
    draw_table();
    view_key(draw_table);
}

void show_help(void)
{
    draw_help();
    view_key(draw_help);
}
