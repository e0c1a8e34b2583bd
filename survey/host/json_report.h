// json_report.h: --json, the whole report as one JSON object once the run has ended.
#ifndef SURVEY_HOST_JSON_REPORT_H
#define SURVEY_HOST_JSON_REPORT_H

#include "survey/host/sinks.h"

// The sink of --json, for the options given.
survey_sink json_sink(void);

#endif
