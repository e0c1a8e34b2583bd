// old_data_test.cpp: where the old data lives: the listing after the report and in the JSON, the rows loaded into SQLite and merged, directories named counted once, and what is excluded.
#include "tests/linux/hostile_trees.h"
#include "tests/linux/json_paths.h"
#include "tests/linux/temp_tree_test.h"
#include "tests/support/case_name.h"
#include "tests/support/ostrel_run.h"
#include "tests/support/trees.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <sstream>

namespace {

using ::operator<<;  // a row shows as its name

// ---- The listing of --older-than

// One file below the test's tree, dated at noon of a local day.
struct dated_file {
    const char *path;
    uint64_t size;
    int year, month, day;
};

// Older than a year (rows 10-12, before 10 December 1989): c 18 MB, c/a 6,
// c/f and c/g 6 each, c/a/b 3, c/a/b/c and c/a/b/c/d 1 each; older than
// two years and three (1985 only): c and c/a 4, c/a/b, c/a/b/c and
// c/a/b/c/d 1 each; d 7 MB from 1985.
const std::vector<dated_file> aged_tree = {
    {"c/a/old", 3000000, 1985, 1, 1},          {"c/a/b/older", 2000000, 1989, 6, 1},
    {"c/a/b/c/d/deep", 1000000, 1985, 1, 1},   {"c/e/recent", 5000000, 1990, 12, 10},
    {"c/f/old", 6000000, 1989, 6, 1},          {"c/g/old", 6000000, 1989, 6, 1},
    {"d/old", 7000000, 1985, 7, 7},            {"c/a/b/recent", 1000, 1990, 12, 1},
};

struct listed {
    const char *drive;
    const char *path;  // "{}" for the tree
    int depth;
    uint64_t bytes, files;
};

struct listing_case {
    const char *name;
    std::vector<std::string> arguments;  // "{}" for the tree
    const char *heading;
    std::vector<listed> directories;     // largest first, equal figures by path
    int max_depth, top;                  // as the JSON gives them back
};

using old_data_listing = temp_tree_test<listing_case>;

// The text after the 25 rows of the report, and the JSON's listing, both
// against the case's own figures.
TEST_P(old_data_listing, lists_the_directories_holding_most_old_bytes)
{
    const listing_case &c = GetParam();
    for (const dated_file &file : aged_tree)
        make_file(tree + "/" + file.path, file.size, local_noon(file.year, file.month, file.day));
    std::vector<std::string> arguments, json_arguments = {"--json"};
    for (const std::string &argument : c.arguments) {
        arguments.push_back(with_tree(argument, tree));
        json_arguments.push_back(with_tree(argument, tree));
    }
    process_result text = run_ostrel_with(arguments, ostrel_environment(""), "");
    process_result json = run_ostrel_with(json_arguments, ostrel_environment(""), "");

    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.errors, "");
    std::vector<std::string> lines = lines_of(text.output);
    ASSERT_GE(lines.size(), 26u) << text.output;
    std::vector<std::string> expected = {c.heading};
    for (const listed &row : c.directories) {
        std::string figure = report_figure(row.bytes);
        expected.push_back(std::string(11 - figure.size(), ' ') + figure + "  " + with_tree(row.path, tree));
    }
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 25, lines.end()), expected);

    EXPECT_EQ(json.status, 0);
    nlohmann::json report = nlohmann::json::parse(json.output, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << json.output;
    const nlohmann::json &listing = report["older_than"];
    // "Older than EDGE (... before YYYY-MM-DD):"
    std::string heading = c.heading;
    EXPECT_EQ(listing["edge"], heading.substr(11, 2));
    EXPECT_EQ(listing["before"], heading.substr(heading.size() - 12, 10));
    EXPECT_EQ(listing["max_depth"], c.max_depth);
    EXPECT_EQ(listing["top"], c.top);
    nlohmann::json directories = nlohmann::json::array();
    for (const listed &row : c.directories)
        directories.push_back({{"drive", row.drive}, {"path", with_tree(row.path, tree)}, {"depth", row.depth},
                               {"bytes", row.bytes}, {"files", row.files}});
    EXPECT_EQ(listing["directories"], directories);
}

INSTANTIATE_TEST_SUITE_P(
    edges, old_data_listing,
    ::testing::Values(
        listing_case{"one_year_three_levels_deep",
                     {"--older-than=1y", "{}/c"},
                     "Older than 1y (last written before 1989-12-10):",
                     {{"C", "{}/c", 0, 18000000, 5},
                      {"C", "{}/c/a", 1, 6000000, 3},
                      {"C", "{}/c/f", 1, 6000000, 1},
                      {"C", "{}/c/g", 1, 6000000, 1},
                      {"C", "{}/c/a/b", 2, 3000000, 2},
                      {"C", "{}/c/a/b/c", 3, 1000000, 1}},
                     3, 20},
        // c and c/a hold the same old bytes: the one first by path is kept.
        listing_case{"a_tie_at_the_cutoff_goes_by_path",
                     {"--older-than=2y", "--top=1", "{}/c"},
                     "Older than 2y (last written before 1988-12-10):",
                     {{"C", "{}/c", 0, 4000000, 2}},
                     3, 1},
        listing_case{"two_years_top_two",
                     {"--older-than", "2y", "--top", "2", "{}/c"},
                     "Older than 2y (last written before 1988-12-10):",
                     {{"C", "{}/c", 0, 4000000, 2}, {"C", "{}/c/a", 1, 4000000, 2}},
                     3, 2},
        listing_case{"three_years_crosses_a_leap_day",
                     {"--older-than=3y", "--max-depth=1", "{}/c"},
                     "Older than 3y (last written before 1987-12-11):",
                     {{"C", "{}/c", 0, 4000000, 2}, {"C", "{}/c/a", 1, 4000000, 2}},
                     1, 20},
        listing_case{"depth_0_is_the_directory_alone",
                     {"--older-than=1y", "--max-depth=0", "{}/c"},
                     "Older than 1y (last written before 1989-12-10):",
                     {{"C", "{}/c", 0, 18000000, 5}},
                     0, 20},
        listing_case{"every_level",
                     {"--older-than=2y", "--max-depth=10", "{}/c"},
                     "Older than 2y (last written before 1988-12-10):",
                     {{"C", "{}/c", 0, 4000000, 2},
                      {"C", "{}/c/a", 1, 4000000, 2},
                      {"C", "{}/c/a/b", 2, 1000000, 1},
                      {"C", "{}/c/a/b/c", 3, 1000000, 1},
                      {"C", "{}/c/a/b/c/d", 4, 1000000, 1}},
                     10, 20},
        listing_case{"two_drives_in_one_listing",
                     {"--older-than=1y", "--top=3", "{}/c", "{}/d"},
                     "Older than 1y (last written before 1989-12-10):",
                     {{"C", "{}/c", 0, 18000000, 5}, {"D", "{}/d", 0, 7000000, 1}, {"C", "{}/c/a", 1, 6000000, 3}},
                     3, 3},
        listing_case{"one_day_takes_in_last_week",
                     {"--older-than=1d", "--max-depth=0", "{}/c"},
                     "Older than 1d (last written before 1990-12-10):",
                     {{"C", "{}/c", 0, 18001000, 6}},
                     0, 20},
        // Room is taken as directories are listed, not for all at once.
        listing_case{"a_top_past_every_directory",
                     {"--older-than=2y", "--top=1000000000", "--max-depth=1", "{}/c"},
                     "Older than 2y (last written before 1988-12-10):",
                     {{"C", "{}/c", 0, 4000000, 2}, {"C", "{}/c/a", 1, 4000000, 2}},
                     1, 1000000000},
        listing_case{"nothing_that_old",
                     {"--older-than=3y", "{}/c/e"},
                     "Older than 3y (last written before 1987-12-11):",
                     {},
                     3, 20},
        // The files were last read when they were written.
        listing_case{"read_a_year_ago",
                     {"--older-than=1y", "--time=atime", "--max-depth=0", "{}/c"},
                     "Older than 1y (last read before 1989-12-10):",
                     {{"C", "{}/c", 0, 18000000, 5}},
                     0, 20},
        // Every status changed as the test made the files, after the run's clock.
        listing_case{"status_changed_a_year_ago",
                     {"--older-than=1y", "--time=ctime", "{}/c"},
                     "Older than 1y (status last changed before 1989-12-10):",
                     {},
                     3, 20}),
    case_name());

// On a terminal the listing comes below the report, and the terminal is
// left as it was. A byte of a name that is no part of UTF-8 shows as "?",
// as a control byte does: the terminal would drop it unseen.
TEST(old_data_listing_on_a_terminal, comes_below_the_report)
{
    std::string tree = make_temp_tree();
    make_file(tree + "/c/a/old", 3000000, local_noon(1985, 1, 1));
    make_file(tree + "/c/lat\xe9n/old", 2000000, local_noon(1985, 1, 1));
    make_file(tree + "/c/caf\xc3\xa9/old", 1000000, local_noon(1985, 1, 1));
    process_setup setup;
    on_a_report_terminal(setup);
    process_result run = run_ostrel_with({"--older-than=1y", tree + "/c"}, ostrel_environment(""), "", false, setup);
    remove_tree(tree);

    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.modes_kept);
    size_t report = run.output.find("Volumes scanned:"), heading = run.output.find("Older than 1y");
    ASSERT_NE(heading, std::string::npos) << run.output;
    EXPECT_LT(report, heading);
    EXPECT_NE(run.output.find("      3.000  " + tree + "/c/a", heading), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("      2.000  " + tree + "/c/lat?n", heading), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("      1.000  " + tree + "/c/caf\xc3\xa9", heading), std::string::npos) << run.output;
}

// --human-readable: du -h's figures, right-aligned in the five columns of
// the widest, so the paths line up.
TEST(old_data_listing_human_readable, lines_up_du_figures)
{
    std::string tree = make_temp_tree();
    for (const dated_file &file : aged_tree)
        make_file(tree + "/" + file.path, file.size, local_noon(file.year, file.month, file.day));
    make_file(tree + "/c/h/tiny", 700, local_noon(1985, 1, 1));
    make_file(tree + "/c/k/widest", 1023 * 1024, local_noon(1985, 1, 1));
    process_result run =
        run_ostrel_with({"--older-than=1y", "--human-readable", tree + "/c"}, ostrel_environment(""), "");
    remove_tree(tree);

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    std::vector<std::string> lines = lines_of(run.output);
    ASSERT_GE(lines.size(), 25u) << run.output;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 25, lines.end()),
              std::vector<std::string>({"Older than 1y (last written before 1989-12-10):",
                                        "  19M  " + tree + "/c",
                                        " 5.8M  " + tree + "/c/a",
                                        " 5.8M  " + tree + "/c/f",
                                        " 5.8M  " + tree + "/c/g",
                                        " 2.9M  " + tree + "/c/a/b",
                                        "1023K  " + tree + "/c/k",
                                        " 977K  " + tree + "/c/a/b/c",
                                        "  700  " + tree + "/c/h"}));
}

// --files with --human-readable: each size as du -h writes it, no padding
// in the tab-separated line.
TEST(old_files_human_readable, give_du_figures)
{
    std::string tree = make_temp_tree();
    make_file(tree + "/c/h/tiny", 700, local_noon(1985, 1, 1));
    make_file(tree + "/c/k/widest", 1023 * 1024, local_noon(1985, 1, 1));
    make_file(tree + "/c/k/new", 5000, test_clock());
    process_result run = run_ostrel_with({"--older-than=1y", "--files", "--human-readable", tree + "/c/k", tree + "/c/h"},
                                         ostrel_environment(""), "");
    remove_tree(tree);

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, "1023K\t1985-01-01\t" + tree + "/c/k/widest\n700\t1985-01-01\t" + tree + "/c/h/tiny\n");
}

// Without --max-depth the rows go as deep as the tree does.
TEST(rows_without_a_depth, reach_every_level)
{
    std::string tree = make_temp_tree();
    make_file(tree + "/c/1/2/3/4/5/f", 3000, test_clock());
    process_result run = run_ostrel_with({"--rows", tree + "/c"}, ostrel_environment(""), "");
    remove_tree(tree);

    EXPECT_EQ(run.status, 0);
    std::vector<std::string> depths;
    for (const std::string &line : lines_of(run.output)) {
        nlohmann::json row = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(row.is_discarded()) << line;
        depths.push_back(row["path"].get<std::string>().substr(tree.size()) + " " + row["depth"].dump());
    }
    EXPECT_EQ(depths, std::vector<std::string>({"/c/1/2/3/4/5 5", "/c/1/2/3/4 4", "/c/1/2/3 3", "/c/1/2 2",
                                                "/c/1 1", "/c 0"}));
}

// ---- The rows, loaded into SQLite with its JSON functions

// sqlite3 on `script`, one command an argument; its output.
std::string sqlite(const std::vector<std::string> &script)
{
    std::vector<std::string> command = {"/usr/bin/sqlite3", ":memory:"};
    command.insert(command.end(), script.begin(), script.end());
    process_result run = run_process(command, {}, "");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    return run.output;
}

// Each line of `file` a row of the table `table`, its one column `doc`.
std::vector<std::string> import_lines(const std::string &table, const std::string &file)
{
    return {"CREATE TABLE " + table + "(doc TEXT);", ".mode ascii", ".separator \x1f \\n",
            ".import " + file + " " + table, ".mode list"};
}

void write_text_file(const std::string &path, const std::string &text)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size());
    close(fd);
}

// What each part of a row is, for comparing rows of two runs: the path,
// both tables and whether all was read (the drive and the depth depend on
// what was named).
const char *const row_parts = "json_extract(doc, '$.path'), json_extract(doc, '$.bytes'), "
                              "json_extract(doc, '$.files'), json_extract(doc, '$.complete')";

// A saved scan less its header line loads as the rows do, every line a
// row, the same rows as --rows writes over the same tree.
TEST(rows_in_sqlite, of_a_saved_scan_less_its_header_are_the_rows)
{
    std::string tree = make_temp_tree();
    make_file(tree + "/p/x/a", 1000, local_noon(1990, 12, 10));
    make_file(tree + "/p/x/deeper/still/c", 300000, local_noon(1985, 1, 1));
    make_file(tree + "/p/y\nz/d", 4000000, local_noon(1990, 11, 1));
    process_result rows = run_ostrel_with({"--rows", tree + "/p"}, ostrel_environment(""), "");
    process_result saving = run_ostrel_with({"--save=" + tree + "/scan", tree + "/p"}, ostrel_environment(""), "");
    write_text_file(tree + "/rows.jsonl", rows.output);
    process_result body = run_process({"/bin/sh", "-c", "tail -n +2 \"$0\" > \"$1\"", tree + "/scan",
                                       tree + "/scan.jsonl"},
                                      {}, "");
    std::vector<std::string> script = import_lines("rows", tree + "/rows.jsonl");
    std::vector<std::string> more = import_lines("scan", tree + "/scan.jsonl");
    script.insert(script.end(), more.begin(), more.end());
    script.push_back("SELECT count(*) FROM scan;");
    script.push_back(std::string("SELECT count(*) FROM (SELECT ") + row_parts + ", json_extract(doc, '$.depth') FROM scan " +
                     "EXCEPT SELECT " + row_parts + ", json_extract(doc, '$.depth') FROM rows);");
    script.push_back("SELECT json_extract(doc, '$.bytes[12]') FROM scan WHERE json_extract(doc, '$.depth') = 0;");
    std::string output = sqlite(script);
    remove_tree(tree);

    EXPECT_EQ(saving.status, 0) << saving.errors;
    EXPECT_EQ(body.status, 0);
    EXPECT_EQ(lines_of(output), (std::vector<std::string>{"5", "0", "300000"}));
}

TEST(rows_in_sqlite, of_two_subdirectories_equal_those_of_one_run_over_their_parent)
{
    std::string tree = make_temp_tree();
    make_file(tree + "/p/x/a", 1000, local_noon(1990, 12, 10));
    make_file(tree + "/p/x/deeper/b", 20000, local_noon(1989, 6, 1));
    make_file(tree + "/p/x/deeper/still/c", 300000, local_noon(1985, 1, 1));
    make_file(tree + "/p/y/d", 4000000, local_noon(1990, 11, 1));
    make_file(tree + "/p/y/sub/e", 50000000, local_noon(1990, 12, 1));
    make_directory(tree + "/p/y/empty");
    process_result parts = run_ostrel_with({"--rows", tree + "/p/x", tree + "/p/y"}, ostrel_environment(""), "");
    process_result whole = run_ostrel_with({"--rows", tree + "/p"}, ostrel_environment(""), "");
    write_text_file(tree + "/parts.jsonl", parts.output);
    write_text_file(tree + "/whole.jsonl", whole.output);
    // find's own count of directories, and sum of bytes, below x and y.
    std::istringstream directories(
        run_process({"/usr/bin/find", tree + "/p", "-mindepth", "1", "-type", "d", "-printf", "x\\n"}, {}, "").output);
    std::istringstream sizes(
        run_process({"/usr/bin/find", tree + "/p", "-type", "f", "-printf", "%s\\n"}, {}, "").output);
    size_t directory_count = 0;
    for (std::string line; std::getline(directories, line);)
        directory_count++;
    uint64_t bytes = 0;
    for (uint64_t size; sizes >> size;)
        bytes += size;

    std::vector<std::string> script = import_lines("parts", tree + "/parts.jsonl");
    std::vector<std::string> more = import_lines("whole", tree + "/whole.jsonl");
    script.insert(script.end(), more.begin(), more.end());
    std::string parts_rows = std::string("SELECT ") + row_parts + " FROM parts",
                whole_rows = std::string("SELECT ") + row_parts + " FROM whole WHERE json_extract(doc, '$.depth') > 0";
    script.push_back("SELECT count(*) FROM parts;");
    script.push_back("SELECT count(*) FROM (" + parts_rows + " EXCEPT " + whole_rows + ");");
    script.push_back("SELECT count(*) FROM (" + whole_rows + " EXCEPT " + parts_rows + ");");
    // The two drives' roots add up to the parent's row, bucket by bucket.
    script.push_back("SELECT sum(value) FROM parts, json_each(json_extract(doc, '$.bytes')) "
                     "WHERE json_extract(doc, '$.depth') = 0;");
    script.push_back("SELECT json_extract(doc, '$.bytes') FROM whole WHERE json_extract(doc, '$.depth') = 0;");
    script.push_back("SELECT json_group_array(s) FROM (SELECT key, sum(value) AS s FROM parts, "
                     "json_each(json_extract(doc, '$.bytes')) WHERE json_extract(doc, '$.depth') = 0 "
                     "GROUP BY key ORDER BY key);");
    script.push_back("SELECT count(*) FROM whole WHERE NOT json_valid(doc) OR json_extract(doc, '$.complete') != 1;");
    std::string output = sqlite(script);
    remove_tree(tree);

    EXPECT_EQ(parts.status, 0);
    EXPECT_EQ(whole.status, 0);
    std::vector<std::string> lines = lines_of(output);
    ASSERT_EQ(lines.size(), 7u) << output;
    EXPECT_EQ(lines[0], std::to_string(directory_count)) << "every directory below x and y, x and y too";
    EXPECT_EQ(lines[1], "0");
    EXPECT_EQ(lines[2], "0");
    EXPECT_EQ(lines[3], std::to_string(bytes));
    EXPECT_EQ(lines[4], lines[5]);
    EXPECT_EQ(lines[6], "0");
}

// With --rows there is no live screen, even on a terminal: all that comes
// out is one JSON line per directory, and the terminal is left as it was.
TEST(rows_on_a_terminal, are_all_that_comes_out)
{
    std::string tree = make_temp_tree();
    make_file(tree + "/c/a/f", 3000, test_clock());
    process_setup setup;
    on_a_report_terminal(setup);
    process_result run = run_ostrel_with({"--rows", tree + "/c"}, ostrel_environment(""), "", false, setup);
    remove_tree(tree);

    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.modes_kept);
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output;
    std::vector<std::string> lines = lines_of(run.output);
    ASSERT_EQ(lines.size(), 2u) << run.output;
    std::vector<std::string> paths;
    for (std::string line : lines) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();  // the terminal's own line end
        nlohmann::json row = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(row.is_discarded()) << line;
        paths.push_back(row["path"]);
        EXPECT_EQ(row["bytes"][0], 3000);
    }
    EXPECT_EQ(paths, std::vector<std::string>({tree + "/c/a", tree + "/c"}));
}

// ---- Directories named counted once

struct once_case {
    const char *name;
    std::vector<std::string> operands;  // below the tree
    std::vector<std::string> counted;   // what find must add up, each device and inode once
};

using counted_once = temp_tree_test<once_case>;

TEST_P(counted_once, as_du_counts_them)
{
    const once_case &c = GetParam();
    make_file(tree + "/c/own", 1000, test_clock());
    make_file(tree + "/c/a/in_a", 20000, test_clock());
    make_file(tree + "/c/a/b/in_b", 300000, test_clock());
    make_file(tree + "/c/e/in_e", 4000000, test_clock());
    symlink("c", (tree + "/link_to_c").c_str());
    std::vector<std::string> arguments = {"--json"}, counted;
    for (const std::string &operand : c.operands)
        arguments.push_back(tree + "/" + operand);
    for (const std::string &directory : c.counted)
        counted.push_back(tree + "/" + directory);
    process_result run = run_ostrel_with(arguments, ostrel_environment(""), "");

    EXPECT_EQ(run.status, 0);
    nlohmann::json report = nlohmann::json::parse(run.output, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << run.output;
    std::pair<uint64_t, uint64_t> expected = find_sum(counted);
    EXPECT_EQ(report["total_bytes"], expected.first);
    EXPECT_EQ(report["buckets"][0]["files"], expected.second);
    EXPECT_EQ(report["volumes"].size(), c.operands.size()) << "each directory named is a volume surveyed";
}

INSTANTIATE_TEST_SUITE_P(
    operands, counted_once,
    ::testing::Values(once_case{"apart", {"c/a", "c/e"}, {"c/a", "c/e"}},
                      once_case{"parent_then_child", {"c", "c/a"}, {"c"}},
                      once_case{"child_then_parent", {"c/a/b", "c"}, {"c"}},
                      once_case{"the_same_twice", {"c", "c/"}, {"c"}},
                      once_case{"the_same_through_a_link", {"link_to_c", "c"}, {"c"}},
                      once_case{"inside_one_named_between", {"c/a", "c/a/b", "c/e", "c"}, {"c"}}),
    case_name());

// At the prompt a letter typed twice surveys its drive twice, as the
// volume list shows: its files count twice.
TEST(counted_once_at_the_prompt, not_a_drive_typed_twice)
{
    std::string tree = make_temp_tree();
    make_file(tree + "/c/f", 1000, test_clock());
    process_result run = run_ostrel_with({"--json"}, ostrel_environment("C=" + tree + "/c"), "cc\x1b");
    remove_tree(tree);

    nlohmann::json report = nlohmann::json::parse(run.output, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << run.output;
    EXPECT_EQ(report["total_bytes"], 2000);
    EXPECT_EQ(report["volumes"].size(), 2u);
    EXPECT_EQ(report["volumes"][1]["buckets"][0], nlohmann::json({{"bytes", 1000}, {"files", 1}}));
}

// ---- What is excluded: counted nowhere, and never opened

struct exclude_case {
    const char *name;
    std::vector<std::string> options;  // "{}" for the tree
    uint64_t bytes;                    // the case's own sum of what is left
    int status;                        // 2 while the locked directory is opened
    const char *patterns = ".snapshot\n\nlocked\r\n*cache\n";  // {}/patterns, for --exclude-from
};

using excluded = temp_tree_test<exclude_case>;

// Root reads every directory, so the program runs as nobody: the locked
// directory is unread unless it is excluded, and so never opened. The
// search alone and the read-ahead's threads leave out the same.
TEST_P(excluded, is_counted_nowhere_and_never_opened)
{
    const exclude_case &c = GetParam();
    if (geteuid() == 0 && access("/usr/sbin/runuser", X_OK) != 0)
        GTEST_SKIP() << "root reads every directory, and there is no runuser to run the program as nobody";
    make_file(tree + "/c/keep/f", 1000, test_clock());
    make_file(tree + "/c/.snapshot/big", 2000000, test_clock());
    make_file(tree + "/c/a/.snapshot/x", 30000, test_clock());
    make_file(tree + "/c/a/cache/y", 400000, test_clock());
    make_file(tree + "/c/b/cache/z", 5000000, test_clock());
    make_file(tree + "/c/b/own", 60, test_clock());
    make_file(tree + "/c/locked/secret", 7000, test_clock());
    make_file(tree + "/c/cache/w", 100, test_clock());
    make_file(tree + "/c/keep/cache", 3, test_clock());
    chmod((tree + "/c/locked").c_str(), 0);
    write_text_file(tree + "/patterns", c.patterns);
    chmod((tree + "/patterns").c_str(), 0644);

    for (const char *threads : {"OSTREL_THREADS=1", "OSTREL_THREADS=8"}) {
        SCOPED_TRACE(threads);
        std::vector<std::string> arguments = {"--json"};
        for (const std::string &option : c.options)
            arguments.push_back(with_tree(option, tree));
        arguments.push_back(tree + "/c");
        process_result run = run_ostrel_with(arguments, ostrel_environment("", {threads}), "", geteuid() == 0);

        EXPECT_EQ(run.status, c.status) << run.errors;
        nlohmann::json report = nlohmann::json::parse(run.output, nullptr, false);
        ASSERT_FALSE(report.is_discarded()) << run.output;
        EXPECT_EQ(report["total_bytes"], c.bytes);
        EXPECT_EQ(report["unread_count"], c.status ? 1 : 0);
    }
    chmod((tree + "/c/locked").c_str(), 0755);
}

INSTANTIATE_TEST_SUITE_P(
    patterns, excluded,
    ::testing::Values(
        exclude_case{"nothing", {}, 7431163, 2},
        exclude_case{"names_anywhere", {"--exclude=.snapshot", "--exclude", "locked"}, 5401163, 0},
        exclude_case{"a_path_below_the_directory", {"--exclude=b/cache", "--exclude=locked"}, 2431163, 0},
        exclude_case{"a_path_pattern", {"--exclude=*/cache"}, 2031160, 2},
        exclude_case{"patterns_of_a_file", {"--exclude-from", "{}/patterns"}, 1060, 0},
        exclude_case{"the_directory_surveyed_itself_is_no_entry", {"--exclude=c"}, 7431163, 2},
        exclude_case{"a_whole_path", {"--exclude={}/c/b/cache", "--exclude={}/c/locked"}, 2431163, 0},
        exclude_case{"a_whole_path_pattern", {"--exclude={}/c/*/cache", "--exclude={}/c/locked"}, 2031160, 0},
        exclude_case{"anchored_at_the_directory", {"--exclude=./cache", "--exclude=./locked"}, 7431063, 0},
        exclude_case{"directories_by_name", {"--exclude=cache/", "--exclude=locked/"}, 2031063, 0},
        exclude_case{"directories_below_the_directory", {"--exclude=*/cache/", "--exclude=./cache/"}, 2031063, 2},
        exclude_case{"directories_by_whole_path", {"--exclude={}/c/*/cache/", "--exclude={}/c/locked/"}, 2031163, 0},
        exclude_case{"a_file_is_no_directory", {"--exclude=f/", "--exclude=./keep/cache/", "--exclude=*/own/"}, 7431163,
                     2},
        exclude_case{"a_line_keeps_its_other_carriage_returns", {"--exclude-from", "{}/patterns"}, 5401163, 2,
                     ".snapshot\r\nlocked\r\r\n"},
        exclude_case{"a_last_line_ends_at_the_end_of_the_file", {"--exclude-from", "{}/patterns"}, 5401163, 0,
                     ".snapshot\r\nlocked\r"},
        exclude_case{"everything_below", {"--exclude=*"}, 0, 0}),
    case_name());

}  // namespace
