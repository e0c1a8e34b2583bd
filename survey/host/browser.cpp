// browser.cpp: the browser's keys: moving through the rows, opening a directory and going up, the edge and the order changed, the other screens asked for, and the run from the first screen to q.
#include "survey/host/browser.h"

#include "survey/host/browse_directory_view.h"
#include "survey/host/browse_rows.h"
#include "survey/host/browse_views.h"

#include <stdlib.h>

static bool open_selected(void)
{
    if (here().selected >= browser.row_count)
        return false;
    const shown_row &row = browser.rows[here().selected];
    if (row.kind == row_files) {
        browser.note = "the files here are this directory's own: f lists its old ones";
        return false;
    }
    if (row.kind == row_gone) {
        browser.note = "that directory is gone since the earlier scan";
        return false;
    }
    level *grown = (level *)realloc(browser.levels, (browser.level_count + 1) * sizeof(level));
    if (!grown) {
        browser.note = "memory ran out";
        return false;
    }
    browser.levels = grown;
    browser.levels[browser.level_count++] = level{row.directory, row.earlier, 0, 0};
    arrange_rows(false);
    return true;
}

static void go_up(void)
{
    if (browser.level_count == 1)
        return;
    size_t left = here().directory;
    browser.level_count--;
    arrange_rows(true);
    for (size_t i = 0; i < browser.row_count; i++)
        if (browser.rows[i].kind == row_directory && browser.rows[i].directory == left)
            here().selected = i;
}

// The sorts there are: by change only in a comparison.
static void next_sort(void)
{
    browser.sort_by = (sort_kind)(browser.sort_by + 1);
    if (browser.sort_by > (browser.earlier ? by_change : by_name))
        browser.sort_by = by_old;
    arrange_rows(true);
}

// The edges in date order, the scan's age among the rows' after the
// rows ending after its date: the one a step younger (-1) or older (1)
// than the edge, or the edge itself at either end.
static int next_edge(int step)
{
    int place = browser.scan->age_name ? browser.age_place : dated_bucket_count + 1;
    int rank = browser.edge == edge_age ? place : browser.edge + (browser.edge >= place);
    int next = rank + step;
    if (next == place)
        return edge_age;
    int row = next - (next > place);
    return row >= 0 && row < dated_bucket_count ? row : browser.edge;
}

// A key on the directory's screen: false when it ends the browser.
static bool take_key(int key)
{
    long at = moved(key, here().selected, browser.row_count, (size_t)list_rows());
    if (at >= 0) {
        here().selected = (size_t)at;
    } else if (key == '\r' || key == '\n' || key == host_key_extended + 77) {
        open_selected();
    } else if (key == host_key_extended + 75 || key == 8 || key == 127) {
        go_up();
    } else if (key == '<' || key == '>') {
        int next = next_edge(key == '<' ? -1 : 1);
        if (next != browser.edge) {
            browser.edge = next;
            arrange_rows(true);
        }
    } else if (key == 's') {
        next_sort();
    } else if (key == 't' && here().selected < browser.row_count) {
        show_table(browser.rows[here().selected]);
    } else if (key == 'f') {
        if (is_top(here().directory, browser.scan))
            browser.note = "open a directory to list its old files";
        else
            show_old_files();
    } else if (key == '?') {
        show_help();
    } else if (key == 'q' || key == key_escape || key == host_keys_over) {
        return false;
    }
    return true;
}

// A date as one number that orders dates.
static int32_t date_order(const age_bucket &date)
{
    return ((int32_t)date.year * 13 + date.month) * 32 + date.day;
}

void run_browser(const browsed_scan *browsed, const browsed_scan *before, int first_edge)
{
    browser.scan = browsed;
    browser.earlier = before;
    browser.edge = first_edge;
    browser.age_place = 0;
    while (browsed->age_name && browser.age_place < dated_bucket_count &&
           date_order(browsed->endings[browser.age_place]) > date_order(browsed->age_ending))
        browser.age_place++;
    browser.levels = (level *)malloc(sizeof(level));
    if (!browser.levels)
        return;
    // One drive opens at its directory; more at the top, a row each.
    const scan_tree *tree = &browser.scan->tree;
    size_t top = tree_size(tree), earlier_top = browser.earlier ? tree_size(&browser.earlier->tree) : tree_none;
    size_t root = tree_last_child(tree, top);
    browser.level_count = 1;
    browser.levels[0] = level{top, earlier_top, 0, 0};
    if (root != tree_none && tree_child_before(tree, top, root) == tree_none) {
        size_t match =
            browser.earlier ? tree_child_named(&browser.earlier->tree, earlier_top, tree_name(tree, root)) : tree_none;
        browser.levels[0] = level{root, match, 0, 0};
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
        browser.note = 0;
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
