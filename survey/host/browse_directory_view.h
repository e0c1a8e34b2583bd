// browse_directory_view.h: the browser's screen of the directory shown.
#ifndef SURVEY_HOST_BROWSE_DIRECTORY_VIEW_H
#define SURVEY_HOST_BROWSE_DIRECTORY_VIEW_H

#include "survey/age_buckets.h"

void draw_directory(void);
// A row's Ending date, "YYYY-MM-DD", on the line being built.
void put_ending(const age_bucket &row);

#endif
