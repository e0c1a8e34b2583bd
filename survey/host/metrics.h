// metrics.h: --metrics, each drive's figures in the Prometheus text exposition format once the run has ended.
#ifndef SURVEY_HOST_METRICS_H
#define SURVEY_HOST_METRICS_H

#include "survey/host/sinks.h"

// The sink of --metrics, for the options given.
survey_sink metrics_sink(void);

#endif
