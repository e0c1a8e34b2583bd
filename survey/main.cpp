// main.cpp: Ostrel's entry point.
#include "survey_run.h"

int main(void)
{
    return run_program(run_survey);
}
