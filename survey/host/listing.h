// listing.h: --older-than, where the old data lives: the directories holding the most bytes past an edge, after the report or in the JSON report.
#ifndef SURVEY_HOST_LISTING_H
#define SURVEY_HOST_LISTING_H

#include "survey/host/sinks.h"

// The sink of --older-than, for the options given.
survey_sink listing_sink(void);
// The listing as the JSON report's field "older_than", after a ",".
void write_json_listing(void);

#endif
