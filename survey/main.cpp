// main.cpp: Ostrel's entry point.
#include "survey_run.h"

int main(void)
{
    run_survey();
    return 0;
}
