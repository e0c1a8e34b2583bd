// pipe_run_test.cpp: whole runs of build/ostrel on real trees, keys piped in and the 25 rows read back.
#include "ostrel_process.h"

#include <gtest/gtest.h>

namespace {

// One file of a scenario: its path below the test's directory (the first
// component is the drive's directory: "c", "d"), its size and its date.
struct tree_file {
    const char *path;
    uint64_t size;
    int year, month, day;
};

struct run_case {
    const char *name;
    std::vector<tree_file> files;
    const char *drives;  // OSTREL_DRIVES, with {} for the test's directory
    std::string keys;
    std::map<int, std::string> figures;  // bucket index to figure; none at all when total is ""
    const char *total;
    const char *volumes;  // row 21
};

class pipe_run : public ::testing::TestWithParam<run_case> {
protected:
    void SetUp() override { tree = make_temp_tree(); }
    void TearDown() override { remove_tree(tree); }
    std::string tree;
};

std::string with_tree(std::string text, const std::string &tree)
{
    for (size_t at; (at = text.find("{}")) != std::string::npos;)
        text.replace(at, 2, tree);
    return text;
}

TEST_P(pipe_run, report)
{
    const run_case &c = GetParam();
    make_directory(tree + "/c");
    make_directory(tree + "/d");
    for (const tree_file &file : c.files)
        make_file(tree + "/" + file.path, file.size, local_noon(file.year, file.month, file.day));

    process_result run = run_ostrel(with_tree(c.drives, tree), c.keys);

    std::vector<std::string> expected = report_1990();
    if (*c.total)
        set_figures(expected, c.figures, c.total);
    expected[20] = c.volumes;
    EXPECT_EQ(run.output, joined(expected));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
}

const std::vector<tree_file> typical_tree = {{"c/COMMAND.COM", 37000, 1990, 6, 1},
                                             {"d/REPORTS/DEC.TXT", 20000, 1990, 12, 1}};

// A file dated on each row's cutoff, and one from 1975 for the last row.
const std::vector<tree_file> one_file_per_row = {
    {"c/a", 1000000, 1990, 12, 10}, {"c/b", 2000000, 1990, 12, 3},  {"c/sub/c", 3000000, 1990, 11, 26},
    {"c/d", 4000000, 1990, 11, 19}, {"c/e", 5000000, 1990, 11, 12}, {"c/f", 6000000, 1990, 10, 11},
    {"c/g", 7000000, 1990, 9, 11},  {"c/h", 8000000, 1990, 6, 13},  {"c/i", 9000000, 1990, 3, 15},
    {"c/j", 10000000, 1989, 12, 10}, {"c/k", 11000000, 1988, 12, 10}, {"c/l", 12000000, 1987, 12, 11},
    {"c/m", 13000000, 1975, 7, 4}};

INSTANTIATE_TEST_SUITE_P(
    scenarios, pipe_run,
    ::testing::Values(
        run_case{"typical_run_of_10_december_1990", typical_tree, "C={}/c:D={}/d", "d\x1b",
                 {{2, "      0.020"}}, "      0.020", "Volumes scanned:  D"},
        run_case{"escape_at_once", typical_tree, "C={}/c:D={}/d", "\x1b", {}, "", "Volumes scanned:"},
        run_case{"end_of_input_ends_the_run", typical_tree, "C={}/c:D={}/d", "c", {{8, "      0.037"}},
                 "      0.037", "Volumes scanned:  C"},
        run_case{"lower_and_upper_case_count_twice", typical_tree, "C={}/c:D={}/d", "cC\x1b",
                 {{8, "      0.074"}}, "      0.074", "Volumes scanned:  C,C"},
        run_case{"totals_add_up_over_drives", typical_tree, "C={}/c:D={}/d", "dc\x1b",
                 {{2, "      0.020"}, {8, "      0.037"}}, "      0.057", "Volumes scanned:  D,C"},
        run_case{"letter_not_named_is_not_a_drive", typical_tree, "C={}/c", "d c\x1b", {{8, "      0.037"}},
                 "      0.037", "Volumes scanned:  C"},
        run_case{"directory_that_does_not_exist_is_not_a_drive", typical_tree, "C={}/c:D={}/gone", "d c\x1b",
                 {{8, "      0.037"}}, "      0.037", "Volumes scanned:  C"},
        run_case{"extended_key_at_the_pause_is_one_key", typical_tree, "C={}/c", std::string("q\0Hc\x1b", 5),
                 {{8, "      0.037"}}, "      0.037", "Volumes scanned:  C"},
        run_case{"extended_key_at_the_prompt_ends", typical_tree, "C={}/c", std::string("\0Hc", 3), {}, "",
                 "Volumes scanned:"},
        run_case{"letters_in_either_case_in_the_setting", typical_tree, "c={}/c:d={}/d", "d", {{2, "      0.020"}},
                 "      0.020", "Volumes scanned:  D"},
        run_case{"file_dates_sorted_by_local_date", one_file_per_row, "C={}/c", "c",
                 {{0, "      1.000"}, {1, "      2.000"}, {2, "      3.000"}, {3, "      4.000"}, {4, "      5.000"},
                  {5, "      6.000"}, {6, "      7.000"}, {7, "      8.000"}, {8, "      9.000"}, {9, "     10.000"},
                  {10, "     11.000"}, {11, "     12.000"}, {12, "     13.000"}},
                 "     91.000", "Volumes scanned:  C"}),
    [](const ::testing::TestParamInfo<run_case> &info) { return std::string(info.param.name); });

struct setting_case {
    const char *name;
    const char *drives;
    const char *message;
};

class bad_drive_setting : public ::testing::TestWithParam<setting_case> {};

// A setting that cannot be read is a fatal start-up error: said, exit 1, nothing drawn.
TEST_P(bad_drive_setting, is_refused_before_anything_is_drawn)
{
    const setting_case &c = GetParam();
    process_result run = run_ostrel(c.drives, "c\x1b");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    settings, bad_drive_setting,
    ::testing::Values(
        setting_case{"no_equals_sign", "C/tmp",
                     "OSTREL_DRIVES: \"C/tmp\" is not a drive letter, \"=\" and a directory; the form is "
                     "OSTREL_DRIVES=C=/home/me:D=/srv/data\n"},
        setting_case{"not_a_letter", "C=/tmp:3=/usr",
                     "OSTREL_DRIVES: \"3=/usr\" is not a drive letter, \"=\" and a directory; the form is "
                     "OSTREL_DRIVES=C=/home/me:D=/srv/data\n"},
        setting_case{"no_directory", "C=",
                     "OSTREL_DRIVES: \"C=\" names no directory; the form is OSTREL_DRIVES=C=/home/me:D=/srv/data\n"},
        setting_case{"letter_twice", "C=/tmp:c=/usr",
                     "OSTREL_DRIVES: \"c=/usr\" names a drive letter a second time; the form is "
                     "OSTREL_DRIVES=C=/home/me:D=/srv/data\n"},
        setting_case{"empty", "",
                     "OSTREL_DRIVES: \"\" names no drive; the form is OSTREL_DRIVES=C=/home/me:D=/srv/data\n"},
        setting_case{"empty_item", "C=/tmp::D=/usr",
                     "OSTREL_DRIVES: \"\" is not a drive letter, \"=\" and a directory; the form is "
                     "OSTREL_DRIVES=C=/home/me:D=/srv/data\n"}),
    [](const ::testing::TestParamInfo<setting_case> &info) { return std::string(info.param.name); });

}  // namespace
