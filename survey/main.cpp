// main.cpp: Ostrel's entry point on DOS, which gives its programs no command line.
#include "survey/survey_run.h"

int main(void)
{
    return run_program(run_survey);
}
