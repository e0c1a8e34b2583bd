// survey_run.h: Ostrel's run: the report screen, the drive prompt, the volume list.
#ifndef SURVEY_SURVEY_RUN_H
#define SURVEY_SURVEY_RUN_H

#include "dosapi/dosapi.h"

// Ostrel's exit status: 0 when every directory was read, 2 when some search
// failed or a walk stopped for lack of memory, so the figures leave
// something out. (1, a fatal start-up error, never comes from here.)
enum { survey_complete = 0, survey_incomplete = 2 };

int run_survey(void);
void start_survey(void);
// A drive number 1-26, or 0 to end the run.
uint16_t prompt_for_drive(void);
// 0 when the run is to end here: the keys ended at the out-of-memory pause.
int scan_volume(uint16_t drive);
void end_survey(void);

#endif
