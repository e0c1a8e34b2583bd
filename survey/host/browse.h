// browse.h: --browse: the sink that keeps every directory of the walk for the browser, showing the walk's progress, then browses it; and the saved scans it browses or compares with.
#ifndef SURVEY_HOST_BROWSE_H
#define SURVEY_HOST_BROWSE_H

#include "survey/host/sinks.h"

survey_sink browse_sink(void);
// Before the walk, for --compare: the earlier scan read, and held to this
// walk's clock and kind of size. 0, or the exit status of its refusal.
int read_earlier_scan(void);
// --from: the scan saved in FILE browsed, with no walk (and with
// --compare, its change since OLD). The exit status: 0, or 1 when a scan
// is refused or memory runs out, said on standard error, nothing drawn.
int browse_saved_scan(void);

#endif
