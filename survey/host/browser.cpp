// browser.cpp: the browser's screens and keys: a directory's rows gathered and sorted, moved through and opened, and the views of a row's ages, its old files and the keys.
#include "survey/host/browser.h"

#include "survey/host/browse_files.h"
#include "survey/host/browse_screen.h"
#include "survey/host/report_text.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// ---- The rows of the directory shown

enum row_kind { row_directory, row_files, row_gone };
struct shown_row {
    row_kind kind;
    size_t directory;  // in the scan, tree_none for a row of files or one gone
    size_t earlier;    // in the earlier scan, tree_none when new
    uint64_t old_now, total_now, old_then, total_then;
};

// A directory opened, and where the browser stood in it.
struct level {
    size_t directory, earlier;
    size_t selected, top;
};

enum sort_kind { by_old, by_total, by_share, by_name, by_change };
static const char *const sort_names[] = {"old bytes", "total bytes", "old share", "name", "change"};

static const browsed_scan *scan, *earlier;
static int edge;
static sort_kind sort_by;
static level *levels;
static size_t level_count;
static shown_row *rows;
static size_t row_count;
static int columns = 80, screen_rows = 24;
static const char *note;  // said on the last line until the next key

static const char files_row_name[] = "[files here]";

enum { least_columns = 60, least_rows = 15, first_list_row = 5 };

static level &here(void)
{
    return levels[level_count - 1];
}

// The rows between the heading and the last line.
static int list_rows(void)
{
    return screen_rows - first_list_row;
}

// The bytes of the rows past the edge, and of them all.
static uint64_t older_bytes(const age_table &table)
{
    uint64_t bytes = 0;
    for (int i = edge + 1; i < bucket_count; i++)
        bytes = add_saturating(bytes, table.bytes[i]);
    return bytes;
}

static uint64_t all_of(const uint64_t *values)
{
    uint64_t total = 0;
    for (int i = 0; i < bucket_count; i++)
        total = add_saturating(total, values[i]);
    return total;
}

// A directory's own files: its subtree's, less each subdirectory's.
static void own_table(const scan_tree *tree, size_t directory, age_table *own)
{
    tree_table(tree, directory, own);
    for (size_t child = tree_last_child(tree, directory); child != tree_none;
         child = tree_child_before(tree, directory, child)) {
        age_table table;
        tree_table(tree, child, &table);
        for (int i = 0; i < bucket_count; i++) {
            own->bytes[i] -= table.bytes[i] < own->bytes[i] ? table.bytes[i] : own->bytes[i];
            own->files[i] -= table.files[i] < own->files[i] ? table.files[i] : own->files[i];
        }
    }
}

// The table a row stands for, now or in the earlier scan.
static void row_table(const shown_row &row, bool then, age_table *table)
{
    const browsed_scan *of = then ? earlier : scan;
    size_t directory = then ? row.earlier : row.directory;
    memset(table, 0, sizeof *table);
    if (!of || directory == tree_none)
        return;
    if (row.kind == row_files)
        own_table(&of->tree, directory, table);
    else
        tree_table(&of->tree, directory, table);
}

static void fill_figures(shown_row *row)
{
    age_table table;
    row_table(*row, false, &table);
    row->old_now = older_bytes(table);
    row->total_now = all_of(table.bytes);
    row_table(*row, true, &table);
    row->old_then = older_bytes(table);
    row->total_then = all_of(table.bytes);
}

static const char *row_name(const shown_row &row)
{
    if (row.kind == row_files)
        return files_row_name;
    if (row.kind == row_gone)
        return tree_name(&earlier->tree, row.earlier);
    return tree_name(&scan->tree, row.directory);
}

static bool add_row(shown_row row, size_t *capacity)
{
    if (row_count == *capacity) {
        size_t grown_capacity = *capacity ? *capacity * 2 : 64;
        shown_row *grown = (shown_row *)realloc(rows, grown_capacity * sizeof(shown_row));
        if (!grown)
            return false;
        rows = grown;
        *capacity = grown_capacity;
    }
    rows[row_count++] = row;
    return true;
}

static bool is_top(size_t directory, const browsed_scan *of)
{
    return directory == tree_size(&of->tree);
}

// The earlier scan's subdirectories of the directory shown, by name, each
// marked once a row now is matched to it: a directory of many thousands
// is matched in as many steps times their logarithm.
struct earlier_child {
    size_t directory;
    bool matched;
};
static earlier_child *earlier_children;
static size_t earlier_count;

static int earlier_order(const void *a, const void *b)
{
    return strcmp(tree_name(&earlier->tree, ((const earlier_child *)a)->directory),
                  tree_name(&earlier->tree, ((const earlier_child *)b)->directory));
}

static int name_to_earlier(const void *name, const void *child)
{
    return strcmp((const char *)name, tree_name(&earlier->tree, ((const earlier_child *)child)->directory));
}

static bool sort_earlier_children(size_t then)
{
    static size_t capacity;
    const scan_tree *old = &earlier->tree;
    earlier_count = 0;
    for (size_t child = tree_last_child(old, then); child != tree_none; child = tree_child_before(old, then, child)) {
        if (earlier_count == capacity) {
            size_t grown_capacity = capacity ? capacity * 2 : 64;
            earlier_child *grown = (earlier_child *)realloc(earlier_children, grown_capacity * sizeof(earlier_child));
            if (!grown)
                return false;
            earlier_children = grown;
            capacity = grown_capacity;
        }
        earlier_children[earlier_count++] = earlier_child{child, false};
    }
    qsort(earlier_children, earlier_count, sizeof(earlier_child), earlier_order);
    return true;
}

// Each row now matched by name to its directory then, and a row for each
// directory then that is gone.
static void match_earlier(size_t then, size_t *capacity)
{
    if (!sort_earlier_children(then)) {
        note = "the earlier scan is not compared here: memory ran out";
        return;
    }
    for (size_t i = 0; i < row_count; i++) {
        if (rows[i].kind != row_directory)
            continue;
        earlier_child *match = (earlier_child *)bsearch(tree_name(&scan->tree, rows[i].directory), earlier_children,
                                                        earlier_count, sizeof(earlier_child), name_to_earlier);
        if (match) {
            rows[i].earlier = match->directory;
            match->matched = true;
        }
    }
    for (size_t i = 0; i < earlier_count; i++)
        if (!earlier_children[i].matched &&
            !add_row(shown_row{row_gone, tree_none, earlier_children[i].directory, 0, 0, 0, 0}, capacity))
            note = "not all rows are shown: memory ran out";
}

// Its subdirectories, its own files, and in a comparison those gone since.
static void gather_rows(void)
{
    static size_t capacity;
    row_count = 0;
    const scan_tree *tree = &scan->tree;
    size_t directory = here().directory, then = here().earlier;
    for (size_t child = tree_last_child(tree, directory); child != tree_none;
         child = tree_child_before(tree, directory, child))
        if (!add_row(shown_row{row_directory, child, tree_none, 0, 0, 0, 0}, &capacity))
            note = "not all rows are shown: memory ran out";
    if (!is_top(directory, scan))
        add_row(shown_row{row_files, directory, then, 0, 0, 0, 0}, &capacity);
    if (then != tree_none)
        match_earlier(then, &capacity);
    for (size_t i = 0; i < row_count; i++)
        fill_figures(&rows[i]);
}

// The old share in thousandths, so that sorting by it is exact enough.
static uint64_t share_of(const shown_row &row)
{
    if (!row.total_now)
        return 0;
    return (uint64_t)((long double)row.old_now * 1000 / row.total_now);
}

static int compare_figures(uint64_t one, uint64_t other)
{
    return one > other ? -1 : one < other ? 1 : 0;
}

// A change as one number to sort by: growth first, the largest first.
static int compare_changes(const shown_row &one, const shown_row &other)
{
    bool one_grew = one.old_now >= one.old_then, other_grew = other.old_now >= other.old_then;
    if (one_grew != other_grew)
        return one_grew ? -1 : 1;
    if (one_grew)
        return compare_figures(one.old_now - one.old_then, other.old_now - other.old_then);
    return compare_figures(other.old_then - other.old_now, one.old_then - one.old_now);
}

static int row_order(const void *a, const void *b)
{
    const shown_row &one = *(const shown_row *)a, &other = *(const shown_row *)b;
    int order = 0;
    if (sort_by == by_old)
        order = compare_figures(one.old_now, other.old_now);
    else if (sort_by == by_total)
        order = compare_figures(one.total_now, other.total_now);
    else if (sort_by == by_share)
        order = compare_figures(share_of(one), share_of(other));
    else if (sort_by == by_change)
        order = compare_changes(one, other);
    return order ? order : strcmp(row_name(one), row_name(other));
}

static bool same_row(const shown_row &row, const shown_row &other)
{
    return row.kind == other.kind && row.directory == other.directory && row.earlier == other.earlier;
}

// The rows again (the edge or the order changed), the same one selected.
static void arrange_rows(bool keep_selection)
{
    shown_row selected_row = {row_files, tree_none, tree_none, 0, 0, 0, 0};
    bool had = keep_selection && here().selected < row_count;
    if (had)
        selected_row = rows[here().selected];
    gather_rows();
    qsort(rows, row_count, sizeof(shown_row), row_order);
    here().selected = 0;
    for (size_t i = 0; had && i < row_count; i++)
        if (same_row(rows[i], selected_row))
            here().selected = i;
}

static void keep_in_sight(void)
{
    level &at = here();
    size_t height = (size_t)(list_rows() > 1 ? list_rows() : 1);
    if (at.selected >= row_count)
        at.selected = row_count ? row_count - 1 : 0;
    if (at.selected < at.top)
        at.top = at.selected;
    if (at.selected >= at.top + height)
        at.top = at.selected - height + 1;
    if (at.top + height > row_count)
        at.top = row_count > height ? row_count - height : 0;
}

// ---- Paths, and what a directory's walk could not read

static char *path_text;
static size_t path_capacity;

// The host path of the directory at level `depth` (the top's is "").
static const char *level_path(size_t depth, size_t also = tree_none)
{
    size_t length = 0;
    if (!path_text) {
        path_capacity = 4096;
        path_text = (char *)malloc(path_capacity);
        if (!path_text)
            return "";
    }
    path_text[0] = '\0';
    for (size_t i = 0; i <= depth + (also != tree_none); i++) {
        size_t directory = i <= depth ? levels[i].directory : also;
        if (is_top(directory, scan))
            continue;
        const char *name = tree_name(&scan->tree, directory);
        size_t needed = length + strlen(name) + 2;
        if (needed > path_capacity) {
            char *grown = (char *)realloc(path_text, needed * 2);
            if (!grown)
                return path_text;
            path_text = grown;
            path_capacity = needed * 2;
        }
        if (length && path_text[length - 1] != '/')
            path_text[length++] = '/';
        strcpy(path_text + length, name);
        length += strlen(name);
    }
    return path_text;
}

// Why the directory of a row could not itself be read: the unread list's
// reason when it was walked in this run, else 0 when it was read. A
// directory is unread itself when it is not complete but each of its
// subdirectories is.
static const char *unread_reason(const shown_row &row)
{
    if (row.kind != row_directory || tree_at(&scan->tree, row.directory).complete)
        return 0;
    const scan_tree *tree = &scan->tree;
    for (size_t child = tree_last_child(tree, row.directory); child != tree_none;
         child = tree_child_before(tree, row.directory, child))
        if (!tree_at(tree, child).complete)
            return 0;
    if (scan->live) {
        const char *path = level_path(level_count - 1, row.directory);
        for (size_t i = 0; i < host_unread_count() && i < host_unread_kept; i++) {
            const char *unread, *reason;
            host_unread(i, &unread, &reason);
            if (strcmp(unread, path) == 0)
                return reason;
        }
    }
    return "not read completely";
}

// ---- The directory's screen

struct row_widths {
    int figure, change, bar;
};

static int text_width(uint64_t bytes)
{
    char text[40];
    figure_text(bytes, text, sizeof text);
    return (int)strlen(text);
}

static int change_width(uint64_t now, uint64_t then)
{
    char text[40];
    change_text(now, then, text, sizeof text);
    return (int)strlen(text);
}

static row_widths measure_rows(void)
{
    row_widths widths = {8, 6, 0};
    for (size_t i = 0; i < row_count; i++) {
        int width = text_width(rows[i].total_now);
        widths.figure = width > widths.figure ? width : widths.figure;
        if (earlier) {
            int changed = change_width(rows[i].total_now, rows[i].total_then);
            int changed_old = change_width(rows[i].old_now, rows[i].old_then);
            widths.change = changed > widths.change ? changed : widths.change;
            widths.change = changed_old > widths.change ? changed_old : widths.change;
        }
    }
    // The columns before the name, and room for a name of 20; the bar
    // takes what is left, up to 10 between its brackets.
    int fixed = 1 + widths.figure + 1 + widths.figure + 1 + 4 + 1;
    if (earlier)
        fixed += 2 * (widths.change + 1);
    int room = columns - fixed - 20 - 3;
    widths.bar = room >= 3 ? (room > 10 ? 10 : room) : 0;
    return widths;
}

static void put_figure(uint64_t bytes, int width)
{
    char text[40];
    figure_text(bytes, text, sizeof text);
    line_right(text, width);
    line_blanks(1);
}

static void put_change(uint64_t now, uint64_t then, int width)
{
    char text[40];
    change_text(now, then, text, sizeof text);
    line_right(now == then ? "0" : text, width);
    line_blanks(1);
}

static void put_bar(uint64_t part, uint64_t whole, int width)
{
    if (!width)
        return;
    int filled = whole ? (int)((long double)part * width / whole + 0.5L) : 0;
    line_text("[");
    for (int i = 0; i < width; i++)
        line_text(i < filled ? "#" : " ");
    line_text("] ");
}

static void put_share(uint64_t part, uint64_t whole)
{
    char text[8];
    if (whole)
        snprintf(text, sizeof text, "%d%%", (int)((long double)part * 100 / whole));
    else
        snprintf(text, sizeof text, "-");
    line_right(text, 4);
    line_blanks(1);
}

static void put_row(const shown_row &row, const row_widths &widths)
{
    const char *reason = unread_reason(row);
    bool incomplete = row.kind == row_directory && !tree_at(&scan->tree, row.directory).complete;
    const char *mark = row.kind == row_gone ? "-" : earlier && row.earlier == tree_none ? "+" : incomplete ? "!" : " ";
    line_text(mark);
    put_figure(row.old_now, widths.figure);
    if (earlier)
        put_change(row.old_now, row.old_then, widths.change);
    put_bar(row.old_now, row.total_now, widths.bar);
    put_figure(row.total_now, widths.figure);
    if (earlier)
        put_change(row.total_now, row.total_then, widths.change);
    put_share(row.old_now, row.total_now);
    const char *suffix = row.kind == row_files ? "" : "/";
    int suffix_cells = 1;
    char said[160] = "";
    if (reason)
        snprintf(said, sizeof said, " (%s)", reason);
    else if (row.kind == row_gone)
        snprintf(said, sizeof said, " (gone)");
    else if (earlier && row.earlier == tree_none && row.kind == row_directory)
        snprintf(said, sizeof said, " (new)");
    int room = line_room() - suffix_cells - name_cells(said);
    line_name(row_name(row), room > 8 ? room : 8);
    if (row.kind != row_files)
        line_text(suffix);
    line_name(said, line_room());
}

static void put_heading(const row_widths &widths)
{
    line_text(" ");
    line_right("Older MB", widths.figure);
    line_blanks(1);
    if (earlier) {
        line_right("Change", widths.change);
        line_blanks(1);
    }
    if (widths.bar) {
        line_text("Old share");
        line_blanks(widths.bar + 3 - 9);
    }
    line_right("Total MB", widths.figure);
    line_blanks(1);
    if (earlier) {
        line_right("Change", widths.change);
        line_blanks(1);
    }
    line_right("Old%", 4);
    line_text(" Name");
}

static void put_ending(const age_bucket &row)
{
    char date[40];
    snprintf(date, sizeof date, "%04d-%02d-%02d", row.year + 1900, row.month, row.day);
    line_text(date);
}

// "Older than 1y (last written before 2026-01-04)", and the earlier scan's.
static void put_edge(void)
{
    line_text("Older than ");
    line_text(bucket_edge_names[edge]);
    line_text(" (");
    line_text(clock_heading(scan->clock));
    line_text(" before ");
    put_ending(scan->endings[edge]);
    line_text(")");
    if (earlier) {
        char when[host_time_text_size];
        host_time_text(earlier->time, when);
        when[10] = '\0';
        line_text("; change since ");
        line_text(when);
        line_text(" (then before ");
        put_ending(earlier->endings[edge]);
        line_text(")");
    }
}

static void put_totals(void)
{
    age_table table = {};
    size_t directory = here().directory;
    if (is_top(directory, scan)) {
        for (size_t root = tree_last_child(&scan->tree, directory); root != tree_none;
             root = tree_child_before(&scan->tree, directory, root)) {
            age_table one;
            tree_table(&scan->tree, root, &one);
            for (int i = 0; i < bucket_count; i++) {
                table.bytes[i] = add_saturating(table.bytes[i], one.bytes[i]);
                table.files[i] = add_saturating(table.files[i], one.files[i]);
            }
        }
    } else {
        tree_table(&scan->tree, directory, &table);
    }
    char total[40], old[40], files[32], share[16];
    uint64_t all = all_of(table.bytes), older = older_bytes(table);
    figure_text(all, total, sizeof total);
    figure_text(older, old, sizeof old);
    count_text(all_of(table.files), files, sizeof files);
    snprintf(share, sizeof share, "%d%%", all ? (int)((long double)older * 100 / all) : 0);
    line_text("Total ");
    line_text(total);
    line_text(" MB in ");
    line_text(files);
    line_text(all_of(table.files) == 1 ? " file; " : " files; ");
    line_text(old);
    line_text(" MB older (");
    line_text(share);
    line_text(")");
}

static void put_last_line(void)
{
    if (note) {
        line_text(note);
        return;
    }
    line_text("<> edge  s sort: ");
    line_text(sort_names[sort_by]);
    line_text("  t ages  f files  ? help  q quit");
}

static void draw_directory(void)
{
    keep_in_sight();
    row_widths widths = measure_rows();
    frame_start(columns, screen_rows);
    line_text("ostrel --browse  ");
    const char *path = level_path(level_count - 1);
    line_name(*path ? path : "every drive surveyed", line_room());
    frame_put_line(1, false);
    put_edge();
    frame_put_line(2, false);
    put_totals();
    frame_put_line(3, false);
    put_heading(widths);
    frame_put_line(4, false);
    for (int i = 0; i < list_rows(); i++) {
        size_t at = here().top + (size_t)i;
        if (at < row_count)
            put_row(rows[at], widths);
        frame_put_line(first_list_row + i, at < row_count && at == here().selected);
    }
    put_last_line();
    frame_put_line(screen_rows, false);
    frame_show();
}

// ---- The views of a row: its ages, its old files, and the keys

static void draw_too_small(void)
{
    frame_start(columns, screen_rows);
    char text[96];
    snprintf(text, sizeof text, "The browser needs %dx%d or more; this terminal is %dx%d (q quits)", least_columns,
             least_rows, columns, screen_rows);
    line_text(text);
    frame_put_line(1, false);
    for (int row = 2; row <= screen_rows; row++)
        frame_put_line(row, false);
    frame_show();
}

static bool fits(void)
{
    return columns >= least_columns && screen_rows >= least_rows;
}

static void measure(void)
{
    int width, height;
    if (host_view_size(&width, &height)) {
        columns = width;
        screen_rows = height;
    }
}

// Waits for a key, each resize drawn by `draw`; the key.
static int view_key(void (*draw)(void))
{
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

static const shown_row *table_row;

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

// The report's rows for the row selected, those past the edge marked.
static void draw_table(void)
{
    const shown_row &row = *table_row;
    age_table table;
    row_table(row, row.kind == row_gone, &table);
    const browsed_scan *of = row.kind == row_gone ? earlier : scan;
    frame_start(columns, screen_rows);
    line_text(row.kind == row_files ? "The files directly in " : "All below ");
    line_name(row.kind == row_directory ? level_path(level_count - 1, row.directory) : level_path(level_count - 1),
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
    for (int i = 0; i < bucket_count && at < screen_rows; i++)
        if (at < screen_rows - 1) {
            put_table_row(bucket_labels[i], i < dated_bucket_count ? &of->endings[i] : 0, table.bytes[i],
                          table.files[i], i > edge);
            frame_put_line(at++, false);
        }
    if (at < screen_rows) {
        put_table_row("Total", 0, all_of(table.bytes), all_of(table.files), false);
        frame_put_line(at++, false);
    }
    while (at < screen_rows)
        frame_put_line(at++, false);
    line_text("* older than the edge; any key goes back");
    frame_put_line(screen_rows, false);
    frame_show();
}

// The old files of the directory shown, read when asked for.
static old_file *old_files;
static size_t old_file_count, old_files_top;
static int old_files_error;

static void draw_old_files(void)
{
    frame_start(columns, screen_rows);
    line_text("Old files in ");
    line_name(level_path(level_count - 1), line_room());
    frame_put_line(1, false);
    line_text("Files directly in it ");
    line_text(clock_heading(scan->clock));
    line_text(" before ");
    put_ending(scan->endings[edge]);
    line_text(", largest first");
    frame_put_line(2, false);
    int height = screen_rows - 4;
    if (old_files_error) {
        line_text(old_files_error == ENOENT && !scan->live ? "It is not on this host: " : "It cannot be read: ");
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
        if (!old_files_error && at < old_file_count) {
            char figure[40], date[host_time_text_size];
            count_text(old_files[at].size, figure, sizeof figure);
            host_time_text(old_files[at].time, date);
            date[10] = '\0';
            line_right(figure, 26);
            line_text(" bytes  ");
            line_text(date);
            line_text("  ");
            line_name(old_files[at].name, line_room());
        }
        frame_put_line(4 + i, false);
    }
    line_text("Up, Down, PgUp, PgDn, Home, End move; any other key goes back");
    frame_put_line(screen_rows, false);
    frame_show();
}

// A move through a list of `count` rows, `height` of them shown: the
// position after it, or -1 when the key is no move.
static long moved(int key, size_t at, size_t count, size_t height)
{
    size_t last = count ? count - 1 : 0;
    if (key == host_key_extended + 72 || key == 'k')
        return at ? (long)at - 1 : 0;
    if (key == host_key_extended + 80 || key == 'j')
        return (long)(at < last ? at + 1 : last);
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

static void show_old_files(void)
{
    old_files_error =
        read_old_files(level_path(level_count - 1), edge, scan->clock, scan->allocated, &old_files, &old_file_count);
    old_files_top = 0;
    for (;;) {
        draw_old_files();
        int key = view_key(draw_old_files);
        size_t height = (size_t)(screen_rows - 4);
        size_t last_top = old_file_count > height ? old_file_count - height : 0;
        long at = moved(key, old_files_top, last_top + 1, height);
        if (at < 0)
            break;
        old_files_top = (size_t)at;
    }
    free_old_files(old_files, old_file_count);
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
    frame_start(columns, screen_rows);
    line_text("ostrel --browse: the keys");
    frame_put_line(1, false);
    int at = 2;
    for (const char *text : help_lines)
        if (at < screen_rows) {
            line_text(text);
            frame_put_line(at++, false);
        }
    while (at < screen_rows)
        frame_put_line(at++, false);
    line_text("Any key goes back");
    frame_put_line(screen_rows, false);
    frame_show();
}

// ---- The keys

static bool open_selected(void)
{
    if (here().selected >= row_count)
        return false;
    const shown_row &row = rows[here().selected];
    if (row.kind == row_files) {
        note = "the files here are this directory's own: f lists its old ones";
        return false;
    }
    if (row.kind == row_gone) {
        note = "that directory is gone since the earlier scan";
        return false;
    }
    level *grown = (level *)realloc(levels, (level_count + 1) * sizeof(level));
    if (!grown) {
        note = "memory ran out";
        return false;
    }
    levels = grown;
    levels[level_count++] = level{row.directory, row.earlier, 0, 0};
    arrange_rows(false);
    return true;
}

static void go_up(void)
{
    if (level_count == 1)
        return;
    size_t left = here().directory;
    level_count--;
    arrange_rows(true);
    for (size_t i = 0; i < row_count; i++)
        if (rows[i].kind == row_directory && rows[i].directory == left)
            here().selected = i;
}

// The sorts there are: by change only in a comparison.
static void next_sort(void)
{
    sort_by = (sort_kind)(sort_by + 1);
    if (sort_by > (earlier ? by_change : by_name))
        sort_by = by_old;
    arrange_rows(true);
}

// A key on the directory's screen: false when it ends the browser.
static bool take_key(int key)
{
    long at = moved(key, here().selected, row_count, (size_t)list_rows());
    if (at >= 0) {
        here().selected = (size_t)at;
    } else if (key == '\r' || key == '\n' || key == host_key_extended + 77) {
        open_selected();
    } else if (key == host_key_extended + 75 || key == 8 || key == 127) {
        go_up();
    } else if (key == '<' || key == '>') {
        int next = edge + (key == '<' ? -1 : 1);
        if (next >= 0 && next < dated_bucket_count) {
            edge = next;
            arrange_rows(true);
        }
    } else if (key == 's') {
        next_sort();
    } else if (key == 't' && here().selected < row_count) {
        table_row = &rows[here().selected];
        draw_table();
        view_key(draw_table);
    } else if (key == 'f') {
        if (is_top(here().directory, scan))
            note = "open a directory to list its old files";
        else
            show_old_files();
    } else if (key == '?') {
        draw_help();
        view_key(draw_help);
    } else if (key == 'q' || key == key_escape || key == host_keys_over) {
        return false;
    }
    return true;
}

void run_browser(const browsed_scan *browsed, const browsed_scan *before, int first_edge)
{
    scan = browsed;
    earlier = before;
    edge = first_edge;
    levels = (level *)malloc(sizeof(level));
    if (!levels)
        return;
    // One drive opens at its directory; more at the top, a row each.
    const scan_tree *tree = &scan->tree;
    size_t top = tree_size(tree), earlier_top = earlier ? tree_size(&earlier->tree) : tree_none;
    size_t root = tree_last_child(tree, top);
    level_count = 1;
    levels[0] = level{top, earlier_top, 0, 0};
    if (root != tree_none && tree_child_before(tree, top, root) == tree_none) {
        size_t match = earlier ? tree_child_named(&earlier->tree, earlier_top, tree_name(tree, root)) : tree_none;
        levels[0] = level{root, match, 0, 0};
    }
    arrange_rows(false);
    host_view_begin();
    measure();
    for (;;) {
        if (fits())
            draw_directory();
        else
            draw_too_small();
        int key = view_key(fits() ? draw_directory : draw_too_small);
        note = 0;
        if (!fits()) {
            if (key == 'q' || key == key_escape || key == host_keys_over)
                break;
            continue;
        }
        if (!take_key(key))
            break;
    }
    host_view_end();
}
