// browse_rows.h: the browser's state, and the rows of the directory it shows: gathered, matched to the earlier scan's, sorted, and the paths of its directories.
#ifndef SURVEY_HOST_BROWSE_ROWS_H
#define SURVEY_HOST_BROWSE_ROWS_H

#include "survey/host/browser.h"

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
extern const char *const sort_names[];

// browser.edge at the scan's age, between two rows' edges.
enum { edge_age = -1 };

struct browser_state {
    const browsed_scan *scan, *earlier;  // earlier is 0 but in a comparison
    int edge;                            // a dated row, 0-11, or edge_age
    int age_place;                       // with an age, the rows ending after its date
    sort_kind sort_by;
    level *levels;  // from the first directory shown to the one shown now
    size_t level_count;
    shown_row *rows;  // the directory's, in their order
    size_t row_count;
    int columns, screen_rows;
    const char *note;  // said on the last line until the next key
};
extern browser_state browser;

enum { least_columns = 60, least_rows = 15, first_list_row = 5 };

// The directory shown, and where the browser stands in it.
level &here(void);
// The rows between the heading and the last line.
int list_rows(void);
// The edge's name ("1y", "400d") and its date, the scan's.
const char *edge_name(void);
const age_bucket &edge_ending(void);
// The bytes older than the edge of a table's files: its rows past a row's
// edge, or at the age its old tally's.
uint64_t older_bytes(const age_table &table, const old_tally &old);
// The table a row stands for, now or in the earlier scan, and its old tally.
void row_table(const shown_row &row, bool then, age_table *table, old_tally *old);
const char *row_name(const shown_row &row);
// Whether `directory` is the top of `of`, whose rows are the drives'.
bool is_top(size_t directory, const browsed_scan *of);
// The rows of the directory shown made again (it was opened, or the edge
// or the order changed), the row selected kept selected when asked.
void arrange_rows(bool keep_selection);
// The selection on the screen, the rows scrolled so.
void keep_in_sight(void);
// The host path of the directory at level `depth` ("" for the top), or of
// `also` below it; good until the next call.
const char *level_path(size_t depth, size_t also = tree_none);
// Why the directory of a row could not itself be read, or 0.
const char *unread_reason(const shown_row &row);

#endif
