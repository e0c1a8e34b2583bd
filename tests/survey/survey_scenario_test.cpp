// survey_scenario_test.cpp: the shared scenario table of whole runs, on the in-memory machine.
#include "survey/survey_run.h"
#include "tests/support/case_name.h"
#include "tests/support/machine_test.h"
#include "tests/support/survey_scenarios.h"
#include "tests/support/trees.h"

namespace {

// A packed date holds 1980 to 2107: an older file shows as 1 January 1980,
// as it does on a real file system.
packed_date dos_date(const tree_file &file)
{
    return file.year < 1980 ? make_packed_date(1980, 1, 1) : make_packed_date(file.year, file.month, file.day);
}

// "C={}/c:D={}/d": a drive for each letter whose directory is "c" or "d", the
// two every scenario has; any other directory does not exist. Returns the
// first drive of the table, current at the start as on Linux (the working
// directory lies on no drive) and as on DOS (the current drive is valid).
uint16_t declare_drives(const survey_scenario &scenario)
{
    uint16_t first = 27;
    std::map<std::string, std::vector<machine_entry>> trees = {{"c", {}}, {"d", {}}};
    for (const tree_file &file : scenario.files) {
        std::string path = file.path;
        add_path(trees[path.substr(0, path.find('/'))], path.substr(path.find('/') + 1), dos_date(file), file.size);
    }
    for (const drive_item &item : drive_items(with_tree(scenario.drives, ""))) {
        uint16_t drive = (uint16_t)(item.letter - 64);
        if (item.directory == "/c" || item.directory == "/d") {
            machine_add_drive(drive, trees[item.directory.substr(1)]);
            first = drive < first ? drive : first;
        }
    }
    return first;
}

class survey_scenario_run : public machine_test, public ::testing::WithParamInterface<survey_scenario> {
protected:
    // The machine set up for the scenario: its drives, zone, clock and keys.
    void start(const survey_scenario &c)
    {
        machine_set_zone(scenario_zone);
        machine_set_clock(local_seconds(1990, 12, 10, 12));
        machine_set_current_drive(declare_drives(c));
        machine_queue_text(c.keys);
    }
};

// As typed at a keyboard, whose keys never end; a scenario that ends with
// its keys has them end, as piped input does.
TEST_P(survey_scenario_run, report)
{
    const survey_scenario &c = GetParam();
    start(c);
    if (c.needs_end_of_input)
        machine_end_keys();

    run_survey();

    EXPECT_EQ(machine_screen(), joined(expected_report(c)));
}

// Every scenario with its keys ended after the last, as every piped run
// has them: a run that stops at its own keys never meets the end.
TEST_P(survey_scenario_run, report_with_ended_keys)
{
    const survey_scenario &c = GetParam();
    start(c);
    machine_end_keys();

    run_survey();

    EXPECT_EQ(machine_screen(), joined(expected_report(c)));
}

INSTANTIATE_TEST_SUITE_P(scenarios, survey_scenario_run, ::testing::ValuesIn(survey_scenarios), case_name());

}  // namespace
