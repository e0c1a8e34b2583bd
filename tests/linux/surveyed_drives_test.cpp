// surveyed_drives_test.cpp: build/ostrel never ends 0 with a directory named and left unsurveyed, and never writes a machine report of a survey of nothing.
#include "tests/linux/json_paths.h"
#include "tests/linux/temp_tree_test.h"
#include "tests/support/case_name.h"
#include "tests/support/ostrel_run.h"
#include "tests/support/trees.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <errno.h>

#include <fstream>

namespace {

using ::operator<<;  // a row shows as its name

const char *const hint = "\nostrel: try 'ostrel --help' for more information\n";

// ---- A directory that was there when the command line was checked, and
// gone (or out of reach for lack of memory) when the drive table is made

struct vanishing_case {
    const char *name;
    std::vector<std::string> arguments;  // "{}" is the tree, which holds raced/ (2,000 bytes) and t1/ (1,000)
    int error;                           // what the looks after the first meet at {}/raced
    int status;
    std::string errors;
    std::string volumes;   // the drives surveyed, "D" or "C,D"
    uint64_t total_bytes;  // JSON cases only
    std::string series = "";  // --metrics cases: lines the metrics hold
};

using vanishing_operand = temp_tree_test<vanishing_case>;

TEST_P(vanishing_operand, is_named_and_the_others_are_surveyed)
{
    const vanishing_case &c = GetParam();
    make_file(tree + "/raced/f", 2000, test_clock());
    make_file(tree + "/t1/f", 1000, test_clock());
    std::vector<std::string> arguments;
    bool json = false;
    for (const std::string &argument : c.arguments) {
        arguments.push_back(with_tree(argument, tree));
        json = json || argument == "--json";
    }
    // The program may run under AddressSanitizer, whose library would
    // otherwise have to come first.
    process_result run = run_ostrel_with(
        arguments,
        ostrel_environment("", {"LD_PRELOAD=" VANISHING_DIRECTORY, "VANISHING_DIRECTORY=" + tree + "/raced",
                                "VANISHING_ERROR=" + std::to_string(c.error), "ASAN_OPTIONS=verify_asan_link_order=0"}),
        "cd\x1b");

    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.errors, with_tree(c.errors, tree));
    if (c.status == 1)
        return;
    if (!c.series.empty()) {
        for (const std::string &line : lines_of(with_tree(c.series, tree)))
            EXPECT_NE(run.output.find("\n" + line + "\n"), std::string::npos) << line << "\n" << run.output;
        return;
    }
    if (!json) {
        EXPECT_NE(run.output.find("\nVolumes scanned:  " + c.volumes + "\n"), std::string::npos) << run.output;
        return;
    }
    nlohmann::json report = nlohmann::json::parse(run.output, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << run.output;
    std::string volumes;
    for (const nlohmann::json &volume : report["volumes"])
        volumes += (volumes.empty() ? "" : ",") + volume["drive"].get<std::string>();
    EXPECT_EQ(volumes, c.volumes);
    EXPECT_EQ(report["total_bytes"], c.total_bytes);
    EXPECT_EQ(report["complete"], false);
    ASSERT_EQ(report["unread"].size(), 1u);
    EXPECT_EQ(exact_path(report["unread"][0], "path"), tree + "/raced");
}

INSTANTIATE_TEST_SUITE_P(
    races, vanishing_operand,
    ::testing::Values(
        vanishing_case{"gone_before_another", {"--json", "{}/raced", "{}/t1"}, ENOENT, 2,
                       "ostrel: cannot read '{}/raced': No such file or directory\n", "D", 1000},
        vanishing_case{"gone_after_another", {"--json", "{}/t1", "{}/raced"}, ENOENT, 2,
                       "ostrel: cannot read '{}/raced': No such file or directory\n", "C", 1000},
        vanishing_case{"out_of_memory_there", {"--json", "{}/raced", "{}/t1"}, ENOMEM, 2,
                       "ostrel: cannot read '{}/raced': Cannot allocate memory\n", "D", 1000},
        // Its drive is no volume, but the metrics say it was left out.
        vanishing_case{"gone_from_the_metrics", {"--metrics", "{}/raced", "{}/t1"}, ENOENT, 2,
                       "ostrel: cannot read '{}/raced': No such file or directory\n", "D", 0,
                       "ostrel_survey_complete{drive=\"D\",volume=\"{}/t1\"} 1\n"
                       "ostrel_survey_complete{drive=\"C\",volume=\"{}/raced\"} 0"},
        vanishing_case{"gone_with_the_report_to_a_file", {"{}/raced", "{}/t1"}, ENOENT, 2,
                       "ostrel: cannot read '{}/raced': No such file or directory\n", "D", 0},
        // Nothing is left to survey: the run is refused as a directory not
        // there at all is, by its own name and cause.
        vanishing_case{"gone_alone", {"--json", "{}/raced"}, ENOENT, 1,
                       std::string("ostrel: cannot survey '{}/raced': No such file or directory") + hint, "", 0},
        vanishing_case{"out_of_memory_alone", {"{}/raced"}, ENOMEM, 1,
                       std::string("ostrel: cannot survey '{}/raced': Cannot allocate memory") + hint, "", 0}),
    case_name());

// ---- A machine report of nothing: keys that name no valid drive

struct nothing_case {
    const char *name;
    std::vector<std::string> arguments;  // "{}" is the tree, which holds d/ (3,000 bytes), drive D
    std::string keys;
    int status;
    std::string errors;
};

using nothing_surveyed = temp_tree_test<nothing_case>;

// Such a report would look like a survey of empty drives, day after day,
// with no alert: it is refused, and --output's file keeps what it held.
TEST_P(nothing_surveyed, writes_no_report)
{
    const nothing_case &c = GetParam();
    make_file(tree + "/d/f", 3000, test_clock());
    std::ofstream(tree + "/out") << "earlier\n";
    std::vector<std::string> arguments;
    for (const std::string &argument : c.arguments)
        arguments.push_back(with_tree(argument, tree));
    process_result run = run_ostrel_with(arguments, ostrel_environment("D=" + tree + "/d"), c.keys);

    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.errors, c.errors);
    if (c.status == 1) {
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(file_bytes(tree + "/out"), "earlier\n");
    }
    EXPECT_EQ(names_in(tree), (std::vector<std::string>{"d", "out"}));
}

const char *const none_surveyed = "ostrel: no drive was surveyed, so no report is written\n";

INSTANTIATE_TEST_SUITE_P(
    keys, nothing_surveyed,
    ::testing::Values(nothing_case{"metrics_of_no_keys", {"--metrics"}, "", 1, none_surveyed},
                      nothing_case{"metrics_to_a_file", {"--metrics", "--output={}/out"}, "", 1, none_surveyed},
                      nothing_case{"json_ended_at_once", {"--json", "--output={}/out"}, "\x1b", 1, none_surveyed},
                      nothing_case{"rows_of_an_invalid_drive", {"--rows"}, "q\x1b", 1,
                                   std::string("ostrel: drive Q is not valid: no such drive (ostrel --drives lists them)\n") +
                                       none_surveyed},
                      // A drive surveyed makes a report, and the text report
                      // of nothing is what the operator saw, as on DOS.
                      nothing_case{"json_of_a_drive", {"--json", "--output={}/out"}, "d\x1b", 0, ""},
                      nothing_case{"text_report_of_nothing", {}, "\x1b", 0, ""}),
    case_name());

// On a terminal a machine report with no DIRECTORY reads the letters as
// the report's prompt does, but the prompt is not drawn: a line says what
// is awaited.
TEST(nothing_surveyed, a_terminal_hears_what_the_keys_are_for)
{
    std::string tree = make_temp_tree();
    make_file(tree + "/d/f", 3000, test_clock());
    process_setup setup;
    on_a_report_terminal(setup);
    process_result run = run_process({ostrel_binary, "--metrics"}, ostrel_environment("D=" + tree + "/d"), "d\x1b", setup);
    remove_tree(tree);

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "ostrel: type the letters of the drives to survey, then ESC (ostrel --drives lists them)\n");
    EXPECT_NE(run.output.find("ostrel_data_bytes{drive=\"D\""), std::string::npos) << run.output;
}

}  // namespace
