// survey_run.h: Ostrel's run: the report screen, the drive prompt, the volume list.
#ifndef SURVEY_SURVEY_RUN_H
#define SURVEY_SURVEY_RUN_H

#include "dosapi/dosapi.h"

void run_survey(void);
void start_survey(void);
// A drive number 1-26, or 0 to end the run.
uint16_t prompt_for_drive(void);
void scan_volume(uint16_t drive);
void end_survey(void);

#endif
