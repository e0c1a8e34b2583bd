// browse.h: --browse: the sink that keeps every directory of the walk for the browser, showing the walk's progress, then browses it.
#ifndef SURVEY_HOST_BROWSE_H
#define SURVEY_HOST_BROWSE_H

#include "survey/host/sinks.h"

survey_sink browse_sink(void);

#endif
