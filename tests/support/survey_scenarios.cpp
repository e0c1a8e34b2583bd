// survey_scenarios.cpp: the table of whole Ostrel runs, their zone and clock, and the 1990 report they are checked against.
#include "tests/support/survey_scenarios.h"

#include "tests/support/local_time.h"

// Builds the expected 25-row screen for each scenario in the table of survey runs. expected_report
// starts from the blank report, lets set_figures fill in the figures unless the scenario's total
// is empty, then replaces the volumes row. The zone and clock here fix the dates printed in
// report_1990, so a change to either means working out those dates and the table's bucket numbers
// again.
const char *const scenario_zone = "EST5EDT,M4.1.0,M10.5.0";

// Noon leaves twelve hours on either side, so a clock change of one hour cannot move the instant
// to another local date.
int64_t local_noon(int year, int month, int day)
{
    return local_instant(scenario_zone, year, month, day, 12, 0);
}

int64_t test_clock(void)
{
    return local_noon(1990, 12, 10);
}

// With the clock at 10 December 1990, the 37,000 bytes of 1 June fall in bucket 8 (before 6/13,
// not before 3/15) and show as 0.037. The 20,000 bytes of 1 December fall in bucket 2 (before
// 12/3, not before 11/26) and show as 0.020.
static const std::vector<tree_file> typical_tree = {{"c/COMMAND.COM", 37000, 1990, 6, 1},
                                                    {"d/REPORTS/DEC.TXT", 20000, 1990, 12, 1}};

// A file dated on each row's cutoff, and one from 1975 for the last row.
static const std::vector<tree_file> one_file_per_row = {
    {"c/a", 1000000, 1990, 12, 10}, {"c/b", 2000000, 1990, 12, 3},  {"c/sub/c", 3000000, 1990, 11, 26},
    {"c/d", 4000000, 1990, 11, 19}, {"c/e", 5000000, 1990, 11, 12}, {"c/f", 6000000, 1990, 10, 11},
    {"c/g", 7000000, 1990, 9, 11},  {"c/h", 8000000, 1990, 6, 13},  {"c/i", 9000000, 1990, 3, 15},
    {"c/j", 10000000, 1989, 12, 10}, {"c/k", 11000000, 1988, 12, 10}, {"c/l", 12000000, 1987, 12, 11},
    {"c/m", 13000000, 1975, 7, 4}};

// A refused letter waits for one more key, so in "d c" the space answers the pause and c is still
// scanned. Keys with a NUL byte need an explicit length, or the string would end at the NUL; NUL
// and H together are one extended key. Figures are counted per scan: "cC" gives 2 x 37,000 bytes,
// 0.074. In the last row the sizes of 1 to 13 megabytes add up to 91.
const std::vector<survey_scenario> survey_scenarios = {
    {"typical_run_of_10_december_1990", typical_tree, "C={}/c:D={}/d", "d\x1b", {{2, "      0.020"}},
     "      0.020", "Volumes scanned:  D", false},
    {"escape_at_once", typical_tree, "C={}/c:D={}/d", "\x1b", {}, "", "Volumes scanned:", false},
    {"end_of_input_ends_the_run", typical_tree, "C={}/c:D={}/d", "c", {{8, "      0.037"}}, "      0.037",
     "Volumes scanned:  C", true},
    {"lower_and_upper_case_count_twice", typical_tree, "C={}/c:D={}/d", "cC\x1b", {{8, "      0.074"}},
     "      0.074", "Volumes scanned:  C,C", false},
    {"totals_add_up_over_drives", typical_tree, "C={}/c:D={}/d", "dc\x1b", {{2, "      0.020"}, {8, "      0.037"}},
     "      0.057", "Volumes scanned:  D,C", false},
    {"letter_not_named_is_not_a_drive", typical_tree, "C={}/c", "d c\x1b", {{8, "      0.037"}}, "      0.037",
     "Volumes scanned:  C", false},
    {"directory_that_does_not_exist_is_not_a_drive", typical_tree, "C={}/c:D={}/gone", "d c\x1b",
     {{8, "      0.037"}}, "      0.037", "Volumes scanned:  C", false},
    {"c_not_in_the_table_is_not_a_drive", typical_tree, "D={}/d", "c d\x1b", {{2, "      0.020"}}, "      0.020",
     "Volumes scanned:  D", false},
    {"c_naming_a_file_is_not_a_drive", typical_tree, "C={}/c/COMMAND.COM:D={}/d", "c d\x1b", {{2, "      0.020"}},
     "      0.020", "Volumes scanned:  D", false},
    {"extended_key_at_the_pause_is_one_key", typical_tree, "C={}/c", std::string("q\0Hc\x1b", 5),
     {{8, "      0.037"}}, "      0.037", "Volumes scanned:  C", false},
    {"extended_key_at_the_prompt_ends", typical_tree, "C={}/c", std::string("\0Hc", 3), {}, "", "Volumes scanned:",
     false},
    {"letters_in_either_case_in_the_setting", typical_tree, "c={}/c:d={}/d", "d\x1b", {{2, "      0.020"}},
     "      0.020", "Volumes scanned:  D", false},
    {"file_dates_sorted_by_local_date", one_file_per_row, "C={}/c", "c\x1b",
     {{0, "      1.000"}, {1, "      2.000"}, {2, "      3.000"}, {3, "      4.000"}, {4, "      5.000"},
      {5, "      6.000"}, {6, "      7.000"}, {7, "      8.000"}, {8, "      9.000"}, {9, "     10.000"},
      {10, "     11.000"}, {11, "     12.000"}, {12, "     13.000"}},
     "     91.000", "Volumes scanned:  C", false},
};

// The empty strings at the end matter: they bring the count to 25. Each call returns a new vector,
// so a caller may change its rows freely.
std::vector<std::string> report_1990(void)
{
    return {
        "Ostrel, version 1.0    How much data of each age your drives hold.",
        "",
        "Date range        Ending  Total Megabytes",
        "",
        "1 day           12/10/90",
        "1 week          12/ 3/90",
        "2 weeks         11/26/90",
        "3 weeks         11/19/90",
        "4 weeks         11/12/90",
        "2 months        10/11/90",
        "3 months         9/11/90",
        "2 quarters       6/13/90",
        "3 quarters       3/15/90",
        "1 year          12/10/89",
        "2 years         12/10/88",
        "3 years         12/11/87",
        "   More than 3 years old",
        "",
        "    Total amount of data",
        "",
        "Volumes scanned:",
        "",
        "",
        "",
        "",
    };
}

// `row` must lie between 1 and the size of the report, as nothing checks it. The reference points
// into the caller's vector and lasts only until that is resized or destroyed.
std::string &report_line(std::vector<std::string> &report, int row)
{
    return report[(size_t)row - 1];
}

void set_figures(std::vector<std::string> &report, const std::map<int, std::string> &figures,
                 const std::string &total)
{
    // Index 13 stands for the total, which has its own row after a blank one.
    for (int bucket = 0; bucket <= 13; bucket++) {
        std::string &row = report_line(report, bucket < 13 ? first_bucket_row + bucket : total_row);
        auto given = figures.find(bucket);
        // Labels with their dates take 24 columns; padded to 30, an 11-character figure ends in
        // column 41. On a second call this cuts the old figure off, so figures are replaced and
        // not appended twice.
        row.resize(30, ' ');
        row += bucket == 13 ? total : given != figures.end() ? given->second : "      0.000";
    }
}

std::string report_figure(uint64_t bytes)
{
    std::string megabytes = std::to_string(bytes / 1000000);
    // Commas go in from the right, so those still to come keep their positions: 1234567 becomes
    // 1234,567 and then 1,234,567. The size is made an int first, so that a short number gives
    // zero or less and skips the loop.
    for (int at = (int)megabytes.size() - 3; at > 0; at -= 3)
        megabytes.insert((size_t)at, ",");
    // Bytes below a thousand are dropped, not rounded. The zeros put back matter for small
    // remainders: 37,000 bytes leave "37", written as 0.037.
    std::string thousandths = std::to_string(bytes % 1000000 / 1000);
    return megabytes + "." + std::string(3 - thousandths.size(), '0') + thousandths;
}

std::vector<std::string> expected_report(const survey_scenario &scenario)
{
    std::vector<std::string> report = report_1990();
    // An empty total means that nothing was scanned, and the rows then have no figures at all, not
    // zeros.
    if (*scenario.total)
        set_figures(report, scenario.figures, scenario.total);
    report_line(report, volumes_row) = scenario.volumes;
    return report;
}

std::string joined(const std::vector<std::string> &rows)
{
    std::string all;
    for (const std::string &row : rows)
        all += row + "\n";
    return all;
}
