// age_buckets_page_test.cpp: the rows of ostrel(1)'s AGE BUCKETS, read from the page, held against build/ostrel's buckets on files at each row's first and last day.
#include "tests/support/local_time.h"
#include "tests/support/ostrel_run.h"
#include "tests/support/trees.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <regex>
#include <sstream>

namespace {

// A row as the page states it: its label and the days back its files
// reach, from `first` (the oldest) to `last`; -1 for no end.
struct page_row {
    std::string label;
    int first, last;
};

int days_of(const std::string &text)
{
    return std::stoi(std::regex_replace(text, std::regex(","), ""));
}

std::vector<page_row> rows_of_the_page(void)
{
    std::ifstream page(SOURCE_DIR "/man/ostrel.1");
    std::string line, label;
    bool in_section = false, label_next = false;
    std::vector<page_row> rows;
    const std::regex label_line("^\\.BR? \"([^\"]+)\".*"), today("^Today, from local midnight, and every later date\\.$"),
        week("^([0-9,]+) days ago to yesterday\\.$"), span("^([0-9,]+) to ([0-9,]+) days ago\\.$"),
        oldest("^Every date before .*: ([0-9,]+) days ago or before\\.$");
    while (std::getline(page, line)) {
        if (line.compare(0, 4, ".SH ") == 0)
            in_section = line == ".SH AGE BUCKETS";
        if (!in_section)
            continue;
        std::smatch match;
        if (line == ".TP") {
            label_next = true;
        } else if (label_next && std::regex_match(line, match, label_line)) {
            label = match[1];
            label_next = false;
        } else if (!label.empty() && std::regex_match(line, match, today)) {
            rows.push_back({label, 0, -1});
        } else if (!label.empty() && std::regex_match(line, match, week)) {
            rows.push_back({label, days_of(match[1]), 1});
        } else if (!label.empty() && std::regex_match(line, match, span)) {
            rows.push_back({label, days_of(match[1]), days_of(match[2])});
        } else if (!label.empty() && std::regex_match(line, match, oldest)) {
            rows.push_back({label, -1, days_of(match[1])});
        }
    }
    return rows;
}

// Noon, local, `days` before 10 December 1990, the tests' clock.
int64_t days_back(int days)
{
    return local_instant(scenario_zone, 1990, 12, 10 - days, 12, 0);
}

// For each row, a file on the first and on the last day it reaches back
// to; for the first row one written just after midnight and one dated next
// year, for the last one from 1975. The program's files per bucket are
// exactly those, and its rows have the page's labels in the page's order.
TEST(age_buckets_page, states_the_rows_the_program_counts_by)
{
    std::vector<page_row> rows = rows_of_the_page();
    ASSERT_EQ(rows.size(), 13u);
    std::string tree = make_temp_tree();
    std::vector<uint64_t> made(13, 0);
    for (size_t i = 0; i < rows.size(); i++) {
        std::string row = tree + "/c/row" + std::to_string(i);
        if (rows[i].first >= 0)
            make_file(row + "/first", 1, days_back(rows[i].first));
        make_file(row + "/last", 1, days_back(rows[i].last >= 0 ? rows[i].last : 0));
        made[i] = rows[i].first >= 0 ? 2 : 1;
    }
    make_file(tree + "/c/after_midnight", 1, local_instant(scenario_zone, 1990, 12, 10, 0, 1));
    make_file(tree + "/c/next_year", 1, local_noon(1991, 6, 1));
    make_file(tree + "/c/from_1975", 1, local_noon(1975, 6, 1));
    made[0] += 2;
    made[12] += 1;
    process_result run = run_process({ostrel_binary, "--json", tree + "/c"}, ostrel_environment(""), "");
    remove_tree(tree);

    nlohmann::json report = nlohmann::json::parse(run.output, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << run.output;
    for (size_t i = 0; i < rows.size(); i++) {
        SCOPED_TRACE(rows[i].label);
        EXPECT_EQ(report["buckets"][i]["range"], rows[i].label);
        EXPECT_EQ(report["buckets"][i]["files"], made[i]);
    }
}

}  // namespace
