// compare.h: --from=NEW --compare=OLD without the browser: the directories whose old bytes grew most between two saved scans, listed with no walk.
#ifndef SURVEY_HOST_COMPARE_H
#define SURVEY_HOST_COMPARE_H

#include "dosapi/host.h"

// The listing of the options given, as text or with --json as a document,
// on standard output (or --output's FILE). Returns the exit status: 0, or
// 1 when a scan cannot be read, the two are not of one kind, or memory
// ran out, each said on standard error.
int list_changes(void);

struct scan_header;
// Whether the scan `then` (read from `then_path`) dates files by `clock`
// and counts `allocated` space as the scan in `now_path` does (the walk of
// this run when 0), so that the two can be compared; when not, the
// refusal says which, naming both.
bool scan_of_kind(const char *then_path, const scan_header &then, const char *now_path, host_file_clock clock,
                  bool allocated);

#endif
