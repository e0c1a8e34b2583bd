// browser.h: the full-screen browser of a scan: one directory a screen, its subdirectories and its own files by their bytes older than the edge, and what changed since an earlier scan.
#ifndef SURVEY_HOST_BROWSER_H
#define SURVEY_HOST_BROWSER_H

#include "survey/host/browse_tree.h"

#include "dosapi/host.h"

// A scan as the browser shows it.
struct browsed_scan {
    scan_tree tree;
    age_bucket endings[dated_bucket_count];  // each dated row's Ending date
    host_file_clock clock;
    bool allocated;  // sizes are allocated space
    int64_t time;    // when its walk started, seconds since 1970 UTC
    bool live;       // walked in this run: its unread directories are named, and its
                     // files are here
    // The age --older-than named between two rows' edges, which only a
    // scan walked in this run with it has (its tree tallied): its name,
    // or 0, and its date.
    const char *age_name;
    age_bucket age_ending;
};

// Browses `scan` from its top (the drive's directory when there is one)
// at the edge `edge` (a dated row, 0-11, or -1 for the scan's age), with
// each row's change since `earlier` unless it is 0 (never with an age),
// until q, ESC or the end of the keys. The terminal is taken for it and
// given back as it was.
void run_browser(const browsed_scan *scan, const browsed_scan *earlier, int edge);

#endif
