// sinks.h: an output of the survey as a sink of its one walk: each directory handed to it as its walk ends, then its part in the run's end.
#ifndef SURVEY_HOST_SINKS_H
#define SURVEY_HOST_SINKS_H

#include "survey/directory_totals.h"

#include <stddef.h>
#include <stdint.h>

// What an output knows of the run once it has ended.
struct run_end {
    int status;            // survey_complete or survey_incomplete; an output that left something out lowers it
    int64_t started_ms;    // when the survey started, by the clock (host_current_time_ms)
    uint64_t duration_ms;  // how long it took, by a clock no setting moves
};

// Any part may be 0.
struct survey_sink {
    // Whether its text takes standard output in place of the live screen.
    bool unshown;
    // The levels below each drive's directory whose directories it is
    // handed (0: the drive's directory alone), to `walked` as each walk ends.
    size_t deepest;
    void (*walked)(void *context, const walked_directory &directory);
    // After the report: what it writes below it.
    void (*shown)(void *context);
    // After what was left unread has been named, unless the run writes no
    // report because it surveyed no drive: what it says it left out, and
    // its document.
    void (*ended)(void *context, run_end *end);
    void *context;
    // Each file the walk counts, as it counts it.
    void (*found)(void *context, const found_file &file);
};

// The sink listens to the next walk, after those added before it; at most
// sinks_most are.
enum { sinks_most = 8 };
void add_sink(const survey_sink &sink);
// Whether a sink takes standard output.
bool sinks_unshown(void);
// Each directory and each file of the walks from now on handed to every
// sink that wants it; with none that wants one, no directory's table is
// kept.
void listen_to_walks(void);
void sinks_shown(void);
void sinks_ended(run_end *end);

#endif
