// rows.h: --rows, one JSON line per directory as its walk ends.
#ifndef SURVEY_HOST_ROWS_H
#define SURVEY_HOST_ROWS_H

#include "survey/host/sinks.h"

// The sink of --rows, for the options given.
survey_sink rows_sink(void);

#endif
