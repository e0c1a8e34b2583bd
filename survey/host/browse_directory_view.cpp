// browse_directory_view.cpp: the browser's screen of a directory: its path, the edge in words, its totals, and a row for each subdirectory and its files, the columns fitted to the terminal.
#include "survey/host/browse_directory_view.h"

#include "survey/host/browse_rows.h"
#include "survey/host/browse_screen.h"
#include "survey/host/report_text.h"

#include <stdio.h>
#include <string.h>

// Cell widths that the heading and the rows of one frame share. `bar` counts only the cells
// between the brackets, and 0 means no bar is drawn; `change` matters only in a comparison.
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

// Measures every row of the list, not just those in sight, so the columns keep their places while
// the list scrolls.
static row_widths measure_rows(void)
{
    // The starting widths are the lengths of the headings "Older MB" and "Total MB" (8) and
    // "Change" (6), so a column is never narrower than its heading.
    row_widths widths = {8, 6, 0};
    for (size_t i = 0; i < browser.row_count; i++) {
        // Only the total is measured. The old figure is printed at the same width, being a part of
        // that total.
        int width = text_width(browser.rows[i].total_now);
        widths.figure = width > widths.figure ? width : widths.figure;
        if (browser.earlier) {
            int changed = change_width(browser.rows[i].total_now, browser.rows[i].total_then);
            int changed_old = change_width(browser.rows[i].old_now, browser.rows[i].old_then);
            widths.change = changed > widths.change ? changed : widths.change;
            widths.change = changed_old > widths.change ? changed_old : widths.change;
        }
    }
    // The columns before the name, and room for a name of 20; the bar
    // takes what is left, up to 10 between its brackets.
    int fixed = 1 + widths.figure + 1 + widths.figure + 1 + 4 + 1;
    if (browser.earlier)
        fixed += 2 * (widths.change + 1);
    // The 3 is the bar's two brackets and the blank after them. With figures 8 wide and no
    // comparison, `fixed` is 24: 80 columns leave 33, cut to a bar of 10; 50 columns leave 3, a
    // bar of 3; 49 leave 2, so no bar.
    int room = browser.columns - fixed - 20 - 3;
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
    // Rounded to the nearest cell: 58 of 100 over 10 cells is 5.8 + 0.5, so 6 are filled. The
    // product is taken in floating point because bytes times width could overflow 64 bits. An
    // empty whole gives an empty bar.
    int filled = whole ? (int)((long double)part * width / whole + 0.5L) : 0;
    line_text("[");
    for (int i = 0; i < width; i++)
        line_text(i < filled ? "#" : " ");
    line_text("] ");
}

// The percentage is cut, not rounded, so 999 of 1,000 shows as 99%. A row with no bytes has no
// share and shows "-".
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
    // The kind is tested first, so the tree is asked only about rows that stand for a directory in
    // the current scan.
    bool incomplete = row.kind == row_directory && !tree_at(&browser.scan->tree, row.directory).complete;
    // One cell holds one mark, the first that applies: a directory both new and incomplete shows
    // "+", not "!".
    const char *mark = row.kind == row_gone                          ? "-"
                       : browser.earlier && row.earlier == tree_none ? "+"
                       : incomplete                                  ? "!"
                                                                     : " ";
    line_text(mark);
    put_figure(row.old_now, widths.figure);
    if (browser.earlier)
        put_change(row.old_now, row.old_then, widths.change);
    put_bar(row.old_now, row.total_now, widths.bar);
    put_figure(row.total_now, widths.figure);
    if (browser.earlier)
        put_change(row.total_now, row.total_then, widths.change);
    put_share(row.old_now, row.total_now);
    const char *suffix = row.kind == row_files ? "" : "/";
    int suffix_cells = 1;
    char said[160] = "";
    if (reason)
        snprintf(said, sizeof said, " (%s)", reason);
    else if (row.kind == row_gone)
        snprintf(said, sizeof said, " (gone)");
    else if (browser.earlier && row.earlier == tree_none && row.kind == row_directory)
        snprintf(said, sizeof said, " (new)");
    // The name gets what the slash and the note leave, but is offered at least 8 cells, so on a
    // narrow terminal the note is the first to be shortened. The slash's cell is set aside on
    // every row, the files row too.
    int room = line_room() - suffix_cells - name_cells(said);
    line_name(row_name(row), room > 8 ? room : 8);
    if (row.kind != row_files)
        line_text(suffix);
    line_name(said, line_room());
}

// Follows the column order of put_row; a column added or moved in one has to change in the other.
static void put_heading(const row_widths &widths)
{
    line_text(" ");
    line_right("Older MB", widths.figure);
    line_blanks(1);
    if (browser.earlier) {
        line_right("Change", widths.change);
        line_blanks(1);
    }
    if (widths.bar) {
        line_text("Old share");
        line_blanks(widths.bar + 3 - 9);
    }
    line_right("Total MB", widths.figure);
    line_blanks(1);
    if (browser.earlier) {
        line_right("Change", widths.change);
        line_blanks(1);
    }
    line_right("Old%", 4);
    line_text(" Name");
}

void put_ending(const age_bucket &row)
{
    char date[40];
    // The row's year counts from 1900, so 126 prints as 2026; the month is printed as stored.
    snprintf(date, sizeof date, "%04d-%02d-%02d", row.year + 1900, row.month, row.day);
    line_text(date);
}

// "Older than 1y (last written before 2026-01-04)", and the earlier scan's.
static void put_edge(void)
{
    line_text("Older than ");
    line_text(edge_name());
    line_text(" (");
    line_text(clock_heading(browser.scan->clock));
    line_text(" before ");
    put_ending(edge_ending());
    line_text(")");
    if (browser.earlier) {
        char when[host_time_text_size];
        host_time_text(browser.earlier->time, when);
        // Keeps the first ten characters, the length of the YYYY-MM-DD dates that put_ending
        // writes.
        when[10] = '\0';
        line_text("; change since ");
        line_text(when);
        line_text(" (then before ");
        // The same edge indexes the earlier scan's own endings, since its cutoff dates are not
        // those of the current scan.
        put_ending(browser.earlier->endings[browser.edge]);
        line_text(")");
    }
}

// A directory's table and old tally over its whole subtree, the top's over
// every drive, none's all zero.
static void directory_table(const browsed_scan *of, size_t directory, age_table *table, old_tally *old)
{
    memset(table, 0, sizeof *table);
    *old = old_tally{0, 0};
    if (!of || directory == tree_none)
        return;
    if (!is_top(directory, of)) {
        tree_table(&of->tree, directory, table);
        *old = tree_old(&of->tree, directory);
        return;
    }
    // The top has no table of its own here, so its children's are summed, from the last back to
    // the first; the order makes no difference to a saturating sum.
    for (size_t root = tree_last_child(&of->tree, directory); root != tree_none;
         root = tree_child_before(&of->tree, directory, root)) {
        age_table one;
        tree_table(&of->tree, root, &one);
        add_table(table, one);
        old_tally root_old = tree_old(&of->tree, root);
        *old = old_tally{add_saturating(old->bytes, root_old.bytes), add_saturating(old->files, root_old.files)};
    }
}

// "Total 9,153.720 MB in 146,834 files; 5,366.357 MB older (58%)", and in
// a comparison what changed since.
static void put_totals(void)
{
    age_table table;
    old_tally tally;
    directory_table(browser.scan, here().directory, &table, &tally);
    char total[40], old[40], files[32], share[16];
    uint64_t all = sum_from(table.bytes, 0), older = older_bytes(table, tally);
    figure_text(all, total, sizeof total);
    figure_text(older, old, sizeof old);
    count_text(sum_from(table.files, 0), files, sizeof files);
    // Cut like a row's share: 5,366.357 of 9,153.720 is 58.6%, shown as 58%. With no bytes at all
    // this says 0%, where a row says "-".
    snprintf(share, sizeof share, "%d%%", all ? (int)((long double)older * 100 / all) : 0);
    line_text("Total ");
    line_text(total);
    line_text(" MB in ");
    line_text(files);
    line_text(sum_from(table.files, 0) == 1 ? " file; " : " files; ");
    line_text(old);
    line_text(" MB older (");
    line_text(share);
    line_text(")");
    if (!browser.earlier)
        return;
    // Reuses the table, the tally and both text buffers, so the current figures must already be in
    // `all` and `older` and on the line. With no earlier counterpart the table comes back zero,
    // and the whole total counts as change.
    directory_table(browser.earlier, here().earlier, &table, &tally);
    change_text(all, sum_from(table.bytes, 0), total, sizeof total);
    change_text(older, older_bytes(table, tally), old, sizeof old);
    line_text("; since ");
    line_text(total);
    line_text(", older ");
    line_text(old);
}

// A note, while one is set, takes the place of the key help.
static void put_last_line(void)
{
    if (browser.note) {
        line_text(browser.note);
        return;
    }
    line_text("<> edge  s sort: ");
    line_text(sort_names[browser.sort_by]);
    line_text("  t ages  f files  ? help  q quit");
}

// Scrolling is settled first, because the rows drawn depend on the level's `top`. Each line is
// then built in full before frame_put_line places it, and frame_show comes last, once every line
// is in the frame.
void draw_directory(void)
{
    keep_in_sight();
    row_widths widths = measure_rows();
    frame_start(browser.columns, browser.screen_rows);
    line_text("ostrel --browse  ");
    const char *path = level_path(browser.level_count - 1);
    line_name(*path ? path : "every drive surveyed", line_room());
    frame_put_line(1, false);
    put_edge();
    frame_put_line(2, false);
    put_totals();
    frame_put_line(3, false);
    put_heading(widths);
    frame_put_line(4, false);
    // Covers the whole list area: past the last row a blank line is put, and the bounds test keeps
    // the highlight off it, even in an empty list.
    for (int i = 0; i < list_rows(); i++) {
        size_t at = here().top + (size_t)i;
        if (at < browser.row_count)
            put_row(browser.rows[at], widths);
        frame_put_line(first_list_row + i, at < browser.row_count && at == here().selected);
    }
    put_last_line();
    frame_put_line(browser.screen_rows, false);
    frame_show();
}
