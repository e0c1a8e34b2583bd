// file_list.h: --files, the old files themselves, each named as the walk counts it.
#ifndef SURVEY_HOST_FILE_LIST_H
#define SURVEY_HOST_FILE_LIST_H

#include "survey/host/sinks.h"

// The sink of --files (and --null), for the options given.
survey_sink file_list_sink(void);

#endif
