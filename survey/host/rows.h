// rows.h: --rows, one JSON line per directory as its walk ends.
#ifndef SURVEY_HOST_ROWS_H
#define SURVEY_HOST_ROWS_H

#include "survey/host/sinks.h"

// The sink of --rows, for the options given.
survey_sink rows_sink(void);
// A directory's line as --rows writes it, LF and all, into the gathered
// output (a saved scan's rows are these lines too).
void out_row(const walked_directory &directory);

#endif
