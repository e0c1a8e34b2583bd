// ostrel_process.h: what the backend's tests include for the trees they build, the needs of trees, and the scenarios' zone and dates.
#ifndef TESTS_LINUX_OSTREL_PROCESS_H
#define TESTS_LINUX_OSTREL_PROCESS_H

#include "tests/linux/hostile_trees.h"
#include "tests/support/survey_scenarios.h"
#include "tests/support/trees.h"

#endif
