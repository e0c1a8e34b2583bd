// browse_rows.cpp: the browser's state, and the rows of the directory it shows: gathered with their figures, matched by name to the earlier scan's, sorted, kept in sight, and their paths.
#include "survey/host/browse_rows.h"

#include <stdlib.h>
#include <string.h>

browser_state browser = {0, 0, 0, 0, by_old, 0, 0, 0, 0, 80, 24, 0};
const char *const sort_names[] = {"old bytes", "total bytes", "old share", "name", "change"};

static const char files_row_name[] = "[files here]";

level &here(void)
{
    return browser.levels[browser.level_count - 1];
}

// The rows between the heading and the last line.
int list_rows(void)
{
    return browser.screen_rows - first_list_row;
}

const char *edge_name(void)
{
    return browser.edge == edge_age ? browser.scan->age_name : bucket_edge_names[browser.edge];
}

const age_bucket &edge_ending(void)
{
    return browser.edge == edge_age ? browser.scan->age_ending : browser.scan->endings[browser.edge];
}

uint64_t older_bytes(const age_table &table, const old_tally &old)
{
    return browser.edge == edge_age ? old.bytes : sum_from(table.bytes, browser.edge + 1);
}

static uint64_t less_of(uint64_t from, uint64_t part)
{
    return from - (part < from ? part : from);
}

// A directory's own files: its subtree's, less each subdirectory's.
static void own_table(const scan_tree *tree, size_t directory, age_table *own, old_tally *own_old)
{
    tree_table(tree, directory, own);
    *own_old = tree_old(tree, directory);
    for (size_t child = tree_last_child(tree, directory); child != tree_none;
         child = tree_child_before(tree, directory, child)) {
        age_table table;
        tree_table(tree, child, &table);
        for (int i = 0; i < bucket_count; i++) {
            own->bytes[i] = less_of(own->bytes[i], table.bytes[i]);
            own->files[i] = less_of(own->files[i], table.files[i]);
        }
        old_tally old = tree_old(tree, child);
        *own_old = old_tally{less_of(own_old->bytes, old.bytes), less_of(own_old->files, old.files)};
    }
}

void row_table(const shown_row &row, bool then, age_table *table, old_tally *old)
{
    const browsed_scan *of = then ? browser.earlier : browser.scan;
    size_t directory = then ? row.earlier : row.directory;
    memset(table, 0, sizeof *table);
    *old = old_tally{0, 0};
    if (!of || directory == tree_none)
        return;
    if (row.kind == row_files) {
        own_table(&of->tree, directory, table, old);
        return;
    }
    tree_table(&of->tree, directory, table);
    *old = tree_old(&of->tree, directory);
}

static void fill_figures(shown_row *row)
{
    age_table table;
    old_tally old;
    row_table(*row, false, &table, &old);
    row->old_now = older_bytes(table, old);
    row->total_now = sum_from(table.bytes, 0);
    row_table(*row, true, &table, &old);
    row->old_then = older_bytes(table, old);
    row->total_then = sum_from(table.bytes, 0);
}

const char *row_name(const shown_row &row)
{
    if (row.kind == row_files)
        return files_row_name;
    if (row.kind == row_gone)
        return tree_name(&browser.earlier->tree, row.earlier);
    return tree_name(&browser.scan->tree, row.directory);
}

static bool add_row(shown_row row, size_t *capacity)
{
    if (browser.row_count == *capacity) {
        size_t grown_capacity = *capacity ? *capacity * 2 : 64;
        shown_row *grown = (shown_row *)realloc(browser.rows, grown_capacity * sizeof(shown_row));
        if (!grown)
            return false;
        browser.rows = grown;
        *capacity = grown_capacity;
    }
    browser.rows[browser.row_count++] = row;
    return true;
}

bool is_top(size_t directory, const browsed_scan *of)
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
    return strcmp(tree_name(&browser.earlier->tree, ((const earlier_child *)a)->directory),
                  tree_name(&browser.earlier->tree, ((const earlier_child *)b)->directory));
}

static int name_to_earlier(const void *name, const void *child)
{
    return strcmp((const char *)name, tree_name(&browser.earlier->tree, ((const earlier_child *)child)->directory));
}

static bool sort_earlier_children(size_t then)
{
    static size_t capacity;
    const scan_tree *old = &browser.earlier->tree;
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
        browser.note = "the earlier scan is not compared here: memory ran out";
        return;
    }
    for (size_t i = 0; i < browser.row_count; i++) {
        if (browser.rows[i].kind != row_directory)
            continue;
        earlier_child *match =
            (earlier_child *)bsearch(tree_name(&browser.scan->tree, browser.rows[i].directory), earlier_children,
                                     earlier_count, sizeof(earlier_child), name_to_earlier);
        if (match) {
            browser.rows[i].earlier = match->directory;
            match->matched = true;
        }
    }
    for (size_t i = 0; i < earlier_count; i++)
        if (!earlier_children[i].matched &&
            !add_row(shown_row{row_gone, tree_none, earlier_children[i].directory, 0, 0, 0, 0}, capacity))
            browser.note = "not all rows are shown: memory ran out";
}

// Its subdirectories, its own files, and in a comparison those gone since.
static void gather_rows(void)
{
    static size_t capacity;
    browser.row_count = 0;
    const scan_tree *tree = &browser.scan->tree;
    size_t directory = here().directory, then = here().earlier;
    for (size_t child = tree_last_child(tree, directory); child != tree_none;
         child = tree_child_before(tree, directory, child))
        if (!add_row(shown_row{row_directory, child, tree_none, 0, 0, 0, 0}, &capacity))
            browser.note = "not all rows are shown: memory ran out";
    if (!is_top(directory, browser.scan))
        add_row(shown_row{row_files, directory, then, 0, 0, 0, 0}, &capacity);
    if (then != tree_none)
        match_earlier(then, &capacity);
    for (size_t i = 0; i < browser.row_count; i++)
        fill_figures(&browser.rows[i]);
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
    if (browser.sort_by == by_old)
        order = compare_figures(one.old_now, other.old_now);
    else if (browser.sort_by == by_total)
        order = compare_figures(one.total_now, other.total_now);
    else if (browser.sort_by == by_share)
        order = compare_figures(share_of(one), share_of(other));
    else if (browser.sort_by == by_change)
        order = compare_changes(one, other);
    return order ? order : strcmp(row_name(one), row_name(other));
}

static bool same_row(const shown_row &row, const shown_row &other)
{
    return row.kind == other.kind && row.directory == other.directory && row.earlier == other.earlier;
}

// The rows again (the edge or the order changed), the same one selected.
void arrange_rows(bool keep_selection)
{
    shown_row selected_row = {row_files, tree_none, tree_none, 0, 0, 0, 0};
    bool had = keep_selection && here().selected < browser.row_count;
    if (had)
        selected_row = browser.rows[here().selected];
    gather_rows();
    qsort(browser.rows, browser.row_count, sizeof(shown_row), row_order);
    here().selected = 0;
    for (size_t i = 0; had && i < browser.row_count; i++)
        if (same_row(browser.rows[i], selected_row))
            here().selected = i;
}

void keep_in_sight(void)
{
    level &at = here();
    size_t height = (size_t)(list_rows() > 1 ? list_rows() : 1);
    if (at.selected >= browser.row_count)
        at.selected = browser.row_count ? browser.row_count - 1 : 0;
    if (at.selected < at.top)
        at.top = at.selected;
    if (at.selected >= at.top + height)
        at.top = at.selected - height + 1;
    if (at.top + height > browser.row_count)
        at.top = browser.row_count > height ? browser.row_count - height : 0;
}

// ---- Paths, and what a directory's walk could not read

static char *path_text;
static size_t path_capacity;

// The host path of the directory at level `depth` (the top's is "").
const char *level_path(size_t depth, size_t also)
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
        size_t directory = i <= depth ? browser.levels[i].directory : also;
        if (is_top(directory, browser.scan))
            continue;
        const char *name = tree_name(&browser.scan->tree, directory);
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
const char *unread_reason(const shown_row &row)
{
    if (row.kind != row_directory || tree_at(&browser.scan->tree, row.directory).complete)
        return 0;
    const scan_tree *tree = &browser.scan->tree;
    for (size_t child = tree_last_child(tree, row.directory); child != tree_none;
         child = tree_child_before(tree, row.directory, child))
        if (!tree_at(tree, child).complete)
            return 0;
    if (browser.scan->live) {
        const char *path = level_path(browser.level_count - 1, row.directory);
        for (size_t i = 0; i < host_unread_count() && i < host_unread_kept; i++) {
            const char *unread, *reason;
            host_unread(i, &unread, &reason);
            if (strcmp(unread, path) == 0)
                return reason;
        }
    }
    return "not read completely";
}
