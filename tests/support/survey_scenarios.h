// survey_scenarios.h: whole Ostrel runs as data, for every backend they fit, and the report they give.
#ifndef TESTS_SUPPORT_SURVEY_SCENARIOS_H
#define TESTS_SUPPORT_SURVEY_SCENARIOS_H

#include "survey/report_screen.h"
#include "tests/support/case_name.h"

#include <stdint.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

// Every scenario starts at noon of 10 December 1990 in this zone: the
// clock of every run. Noon of a local date under that zone (which becomes
// the test process's TZ), and the clock.
extern const char *const scenario_zone;
int64_t local_noon(int year, int month, int day);
int64_t test_clock(void);

// One file: its path, whose first component is the drive's directory ("c"
// or "d", both always there), its size and its local date.
struct tree_file {
    const char *path;
    uint64_t size;
    int year, month, day;
};

struct survey_scenario {
    const char *name;
    std::vector<tree_file> files;
    const char *drives;  // as OSTREL_DRIVES, with {} for the scenario's directory
    std::string keys;
    std::map<int, std::string> figures;  // bucket index 0-12 to figure; no figures at all when total is ""
    const char *total;
    const char *volumes;  // volumes_row
    // Ends when the keys run out, which piped input and the in-memory
    // machine's ended keys do (a keyboard never does).
    bool needs_end_of_input;
};

extern const std::vector<survey_scenario> survey_scenarios;

// The report of a run started on 10 December 1990 with nothing counted: 25 rows.
std::vector<std::string> report_1990(void);
// The report's row numbered `row` from 1, as report_screen.h names them.
std::string &report_line(std::vector<std::string> &report, int row);
// Rows 5-17 and 19 with figures: "      0.000" but for those given, and the total.
void set_figures(std::vector<std::string> &report, const std::map<int, std::string> &figures,
                 const std::string &total);
// A byte count as the report writes it, worked out here on its own:
// "2,048.576" for 2,048,576,000 bytes, the megabytes in comma groups of
// three and the thousandths after the point, without the column's padding.
std::string report_figure(uint64_t bytes);
// The screen a scenario ends with.
std::vector<std::string> expected_report(const survey_scenario &scenario);
// Rows as text, each followed by a line feed.
std::string joined(const std::vector<std::string> &rows);

#endif
