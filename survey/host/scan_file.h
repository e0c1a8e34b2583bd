// scan_file.h: --save=FILE, the scan saved as a sink of the walk: a header line, then every directory's row as --rows writes it.
#ifndef SURVEY_HOST_SCAN_FILE_H
#define SURVEY_HOST_SCAN_FILE_H

#include "survey/host/sinks.h"

#include <stdint.h>

// Before the walk: the scan of the run that starts at `started_ms` (by
// host_current_time_ms) goes to FILE, `path`, made as open_output makes a
// file; its header holds that start as the JSON report's "time" does.
void open_scan(const char *path, int64_t started_ms);
// The sink of --save: every directory at every depth, whatever
// --max-depth says.
survey_sink save_sink(void);

#endif
