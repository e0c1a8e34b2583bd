// main.cpp: WENDOK.COM's entry point; the command line is ignored.
#include "rotation/rotation_schedule.h"

int main(void)
{
    return run_report();
}
