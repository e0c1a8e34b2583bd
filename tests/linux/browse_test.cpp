// browse_test.cpp: ostrel --browse in a real terminal under tmux: every figure held to sums of the tree's own files, each key, a resize, old files read then, unreadable and vanished directories, and the terminal left as it was.
#include "tests/support/ostrel_run.h"
#include "tests/support/tmux_test.h"
#include "tests/support/trees.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace {

struct tree_file {
    std::string path;  // below the drive's directory
    uint64_t size;
    int year, month, day;
};

// Under the clock of 10 December 1990: a year back is 10 December 1989,
// two are 10 December 1988.
std::vector<tree_file> browse_tree(void)
{
    std::vector<tree_file> files = {
        {"big_old/old1", 5000000, 1985, 1, 1},    {"big_old/sub/old2", 2000000, 1989, 6, 1},
        {"big_old/recent", 1000000, 1990, 12, 1}, {"mixed/a", 3000000, 1989, 12, 9},
        {"mixed/b", 4000000, 1989, 12, 10},       {"new/n", 6000000, 1990, 12, 10},
        {"top_file", 500000, 1980, 6, 1},
    };
    for (int i = 0; i < 30; i++) {
        char name[32];
        snprintf(name, sizeof name, "many/d%02d/f", i);
        files.push_back({name, 1000u * (unsigned)(i + 1), 1985, 3, 3});
    }
    return files;
}

// The days back from the clock's date of each dated row's Ending date.
const int row_days[] = {0, 7, 14, 21, 28, 60, 90, 180, 270, 365, 730, 1095};
const char *const edge_names[] = {"1d", "1w", "2w", "3w", "4w", "2m", "3m", "2q", "3q", "1y", "2y", "3y"};

// A date as a number, 19891210.
int date_number(int year, int month, int day)
{
    return year * 10000 + month * 100 + day;
}

// The date `days` back from the clock's, as the rows and an age count back.
int days_back(int days)
{
    struct tm date = {};
    date.tm_year = 90;
    date.tm_mon = 11;
    date.tm_mday = 10 - days;
    date.tm_hour = 12;
    timegm(&date);
    return date_number(date.tm_year + 1900, date.tm_mon + 1, date.tm_mday);
}

int ending_of(int edge)
{
    return days_back(row_days[edge]);
}

std::string date_text(int date)
{
    char text[16];
    snprintf(text, sizeof text, "%04d-%02d-%02d", date / 10000, date / 100 % 100, date % 100);
    return text;
}

std::string ending_text(int edge)
{
    return date_text(ending_of(edge));
}

// As the report shows a byte count: megabytes, comma groups, three decimals.
std::string megabytes(uint64_t bytes)
{
    std::string whole = std::to_string(bytes / 1000000);
    for (int at = (int)whole.size() - 3; at > 0; at -= 3)
        whole.insert((size_t)at, ",");
    char thousandths[8];
    snprintf(thousandths, sizeof thousandths, ".%03u", (unsigned)(bytes % 1000000 / 1000));
    return whole + thousandths;
}

struct sums {
    uint64_t old = 0, total = 0;
};

// What a row must show: a subdirectory over its whole subtree, the row of
// files for the directory's own, old when dated before `before`.
std::map<std::string, sums> expected_rows(const std::vector<tree_file> &files, const std::string &directory, int before)
{
    std::map<std::string, sums> rows;
    std::string prefix = directory.empty() ? "" : directory + "/";
    for (const tree_file &file : files) {
        if (file.path.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string rest = file.path.substr(prefix.size());
        size_t slash = rest.find('/');
        std::string row = slash == std::string::npos ? "[files here]" : rest.substr(0, slash) + "/";
        sums &sum = rows[row];
        sum.total += file.size;
        if (date_number(file.year, file.month, file.day) < before)
            sum.old += file.size;
    }
    rows.emplace("[files here]", sums());
    return rows;
}

std::string share(const sums &sum)
{
    return sum.total ? std::to_string(sum.old * 100 / sum.total) + "%" : "-";
}

std::string rstrip(std::string text)
{
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// A row of the list: its mark, older, total, share and name.
struct shown_row {
    std::string mark, old, total, share, name;
};

std::vector<std::string> lines_of(const std::string &screen)
{
    std::vector<std::string> lines;
    std::stringstream rows(screen);
    for (std::string row; std::getline(rows, row);)
        lines.push_back(row);
    return lines;
}

std::vector<shown_row> list_of(const std::string &screen)
{
    static const std::regex row_form(
        R"(^([ !+-]) *([0-9,]+\.[0-9]{3}) (?:\[[# ]*\] )? *([0-9,]+\.[0-9]{3}) +([0-9]+%|-) (.*)$)");
    std::vector<shown_row> rows;
    std::vector<std::string> lines = lines_of(screen);
    for (size_t i = 4; i + 1 < lines.size(); i++) {
        std::smatch match;
        if (std::regex_match(lines[i], match, row_form))
            rows.push_back({match[1], match[2], match[3], match[4], rstrip(match[5])});
    }
    return rows;
}

class browser : public tmux_test {
  protected:
    void SetUp() override
    {
        tmux_test::SetUp();
        if (work.empty())
            return;
        files = browse_tree();
        for (const tree_file &file : files)
            make_file(work + "/c/" + file.path, file.size, local_noon(file.year, file.month, file.day));
    }

    // ostrel with `arguments` in a pane of its own, the modes noted before
    // and after it and its status last; `before` runs first.
    void start_browser(int columns, int rows, const std::string &arguments, const std::string &before = "")
    {
        std::ofstream(work + "/ostrel.sh") << before << "exec " << ostrel_command("") << " " << arguments << "\n";
        start(columns, rows,
              "cd " + work +
                  "\ntrap : INT\nstty -a > before.txt\necho the shell was here\nsh "
                  "ostrel.sh\nstatus=$?\n" +
                  "stty -a > after.txt\necho $status > status.tmp\nmv status.tmp "
                  "status.txt\nexec sleep 600\n");
    }
    void browse(int columns = 80, int rows = 24, const std::string &options = "")
    {
        start_browser(columns, rows, "--browse " + options + " " + work + "/c");
        ASSERT_TRUE(wait_for_text("Older than")) << screen();
    }

    // The list holds the rows expected of `directory` at `edge`, no more.
    void expect_rows(const std::string &directory, int edge)
    {
        expect_rows_before(directory, edge_names[edge], ending_of(edge));
    }
    // The same at the edge named `edge`, whose files are those dated before `before`.
    void expect_rows_before(const std::string &directory, const std::string &edge, int before)
    {
        std::map<std::string, sums> expected = expected_rows(files, directory, before);
        std::vector<shown_row> shown = list_of(screen());
        EXPECT_EQ(shown.size(), expected.size()) << screen();
        for (const shown_row &row : shown) {
            auto found = expected.find(row.name);
            ASSERT_NE(found, expected.end()) << row.name << " is no row of " << directory << "\n" << screen();
            EXPECT_EQ(row.old, megabytes(found->second.old)) << row.name;
            EXPECT_EQ(row.total, megabytes(found->second.total)) << row.name;
            EXPECT_EQ(row.share, share(found->second)) << row.name;
        }
        EXPECT_EQ(rstrip(screen_row(2)), "Older than " + edge + " (last written before " + date_text(before) + ")");
    }

    // The name on the row in reverse video.
    std::string selected(void)
    {
        std::vector<std::string> lines = lines_of(tmux({"capture-pane", "-p", "-e"}));
        std::vector<std::string> plain = lines_of(screen());
        for (size_t i = 4; i < lines.size() && i < plain.size(); i++)
            if (lines[i].find("\033[7m") != std::string::npos) {
                std::vector<shown_row> row = list_of("\n\n\n\n" + plain[i] + "\nlast\n");
                return row.empty() ? "?" : row[0].name;
            }
        return "";
    }

    // Keys, then the screen settled: the frame after them is whole when
    // `text` shows.
    void press(const std::vector<std::string> &names, const std::string &text)
    {
        keys(names);
        ASSERT_TRUE(wait_for_text(text)) << "after the keys, no \"" << text << "\":\n" << screen();
    }

    std::vector<tree_file> files;
};

struct size_case {
    const char *name;
    int columns, rows;
};

class browser_sizes : public browser, public ::testing::WithParamInterface<size_case> {};

// Into two directories and out, at three edges: every row of every screen
// is the tree's own sum.
TEST_P(browser_sizes, every_figure_agrees_with_the_tree)
{
    browse(GetParam().columns, GetParam().rows);
    expect_rows("", 9);
    EXPECT_EQ(rstrip(screen_row(1)), "ostrel --browse  " + work + "/c");
    EXPECT_EQ(rstrip(screen_row(3)), "Total 21.965 MB in 37 files; 10.965 MB older (49%)");
    EXPECT_EQ(selected(), "big_old/");

    press({"Enter"}, "/c/big_old");
    expect_rows("big_old", 9);
    press({"Left", "Down", "Enter"}, "/c/mixed");
    expect_rows("mixed", 9);
    press({">"}, "Older than 2y");
    expect_rows("mixed", 10);
    press({"Left"}, "c\n");
    expect_rows("", 10);
    EXPECT_EQ(selected(), "mixed/") << "back where it came from";
    press({"<", "<"}, "Older than 3q");
    expect_rows("", 8);
    keys({"q"});
    ASSERT_TRUE(wait_for_file("status.txt"));
    EXPECT_EQ(file("status.txt"), "0\n");
}

INSTANTIATE_TEST_SUITE_P(sizes, browser_sizes,
                         ::testing::Values(size_case{"80x24", 80, 24}, size_case{"132x43", 132, 43}),
                         [](const ::testing::TestParamInfo<size_case> &info) { return std::string(info.param.name); });

struct move_case {
    const char *name;
    std::vector<std::string> keys;  // in many/, its 30 directories then its files, 19 rows to a screen
    const char *selected;
};

class browser_moves : public browser, public ::testing::WithParamInterface<move_case> {};

TEST_P(browser_moves, select)
{
    browse();
    press({"Down", "Down", "Down", "Enter"}, "/c/many");
    keys(GetParam().keys);
    keys({"t"});
    ASSERT_TRUE(wait_for_text("Ending")) << screen();
    keys({"x"});
    ASSERT_TRUE(wait_for_text("Old%")) << screen();
    EXPECT_EQ(selected(), GetParam().selected) << screen();
}

INSTANTIATE_TEST_SUITE_P(
    keys, browser_moves,
    ::testing::Values(move_case{"none", {}, "d29/"}, move_case{"down_twice", {"Down", "Down"}, "d27/"},
                      move_case{"j_j_k", {"j", "j", "k"}, "d28/"}, move_case{"up_at_the_top", {"Up"}, "d29/"},
                      move_case{"end", {"End"}, "[files here]"}, move_case{"end_then_home", {"End", "Home"}, "d29/"},
                      move_case{"page_down", {"PgDn"}, "d10/"},
                      move_case{"page_down_past_the_end", {"PgDn", "PgDn"}, "[files here]"},
                      move_case{"end_then_page_up", {"End", "PgUp"}, "d18/"}),
    [](const ::testing::TestParamInfo<move_case> &info) { return std::string(info.param.name); });

std::vector<std::string> names_of(const std::vector<shown_row> &rows)
{
    std::vector<std::string> names;
    for (const shown_row &row : rows)
        names.push_back(row.name);
    return names;
}

// Right opens as Enter does, Backspace goes up as Left does, and ? shows
// the keys until any other.
TEST_F(browser, other_keys_open_go_up_and_help)
{
    browse();
    press({"Right"}, "/c/big_old");
    expect_rows("big_old", 9);
    press({"BSpace"}, "c\n");
    expect_rows("", 9);
    press({"?"}, "ostrel --browse: the keys");
    EXPECT_NE(screen().find("<  >                 the edge one row younger or older (1d ... 3y)"), std::string::npos);
    press({"x"}, "Old%");
    expect_rows("", 9);
}

// s goes through the orders, and back to the first.
TEST_F(browser, sorts)
{
    browse();
    using names = std::vector<std::string>;
    EXPECT_EQ(names_of(list_of(screen())), (names{"big_old/", "mixed/", "[files here]", "many/", "new/"}));
    press({"s"}, "sort: total bytes");
    EXPECT_EQ(names_of(list_of(screen())), (names{"big_old/", "mixed/", "new/", "[files here]", "many/"}));
    press({"s"}, "sort: old share");
    EXPECT_EQ(names_of(list_of(screen())), (names{"[files here]", "many/", "big_old/", "mixed/", "new/"}));
    press({"s"}, "sort: name");
    EXPECT_EQ(names_of(list_of(screen())), (names{"[files here]", "big_old/", "many/", "mixed/", "new/"}));
    press({"s"}, "sort: old bytes");
    EXPECT_EQ(names_of(list_of(screen())), (names{"big_old/", "mixed/", "[files here]", "many/", "new/"}));
}

// t: the report's rows for the directory selected, each file in the first
// row whose Ending date is on or before its date.
TEST_F(browser, ages_of_the_selected_directory)
{
    browse();
    press({"t"}, "Ending");
    std::vector<std::string> lines = lines_of(screen());
    EXPECT_EQ(rstrip(lines[0]), "All below " + work + "/c/big_old");
    uint64_t bytes[13] = {}, counts[13] = {};
    for (const tree_file &file : files) {
        if (file.path.rfind("big_old/", 0) != 0)
            continue;
        int row;
        for (row = 0; row < 12 && date_number(file.year, file.month, file.day) < ending_of(row); row++)
            ;
        bytes[row] += file.size;
        counts[row]++;
    }
    for (int row = 0; row < 13; row++) {
        std::istringstream words(lines[2 + (size_t)row].substr(38));
        std::string figure, count;
        words >> figure >> count;
        EXPECT_EQ(figure, megabytes(bytes[row])) << lines[2 + (size_t)row];
        EXPECT_EQ(count, std::to_string(counts[row])) << lines[2 + (size_t)row];
        if (row < 12) {
            EXPECT_NE(lines[2 + (size_t)row].find(ending_text(row)), std::string::npos) << lines[2 + (size_t)row];
        }
        EXPECT_EQ(lines[2 + (size_t)row][0], row > 9 ? '*' : ' ') << "rows past 1y are marked";
    }
}

// f reads the directory then: its own old files, largest first; one gone
// since the walk says so.
TEST_F(browser, old_files_read_when_asked)
{
    make_file(work + "/c/big_old/older", 7000000, local_noon(1984, 2, 2));
    browse();
    press({"Enter"}, "/c/big_old");
    press({"f"}, "Old files in");
    std::vector<std::string> lines = lines_of(screen());
    EXPECT_EQ(rstrip(lines[1]), "Files directly in it last written before 1989-12-10, largest first");
    EXPECT_EQ(rstrip(lines[2]), "2 files");
    EXPECT_EQ(rstrip(lines[3]), "                 7,000,000 bytes  1984-02-02  older");
    EXPECT_EQ(rstrip(lines[4]), "                 5,000,000 bytes  1985-01-01  old1");
    press({"Left"}, "Old%");
    press({"Left"}, "/c\n");
    remove_tree(work + "/c/mixed");
    press({"Down", "Enter"}, "/c/mixed");
    press({"f"}, "Old files in");
    EXPECT_EQ(rstrip(screen_row(3)), "It cannot be read: No such file or directory");
}

// What the walk left out, f leaves out too: by name, and by whole path.
TEST_F(browser, old_files_leave_out_what_the_walk_left_out)
{
    make_file(work + "/c/big_old/x.skip", 9000000, local_noon(1984, 2, 2));
    make_file(work + "/c/big_old/keep.me", 5000000, local_noon(1984, 2, 2));
    browse(80, 24, "--exclude='*.skip' --exclude=" + work + "/c/big_old/old1");
    press({"Enter"}, "/c/big_old");
    press({"f"}, "Old files in");
    EXPECT_EQ(rstrip(screen_row(3)), "1 file") << screen();
    EXPECT_EQ(rstrip(screen_row(4)), "                 5,000,000 bytes  1984-02-02  keep.me");
}

// ---- An age between two rows' edges, the first edge

// The old bytes of each directory the --older-than listing of the same
// tree and clock names, by path.
std::map<std::string, uint64_t> listed_old_bytes(const std::string &tree, const std::string &age)
{
    process_result run = run_ostrel_with({"--older-than=" + age, "--json", "--max-depth=9", "--top=1000", tree},
                                         ostrel_environment(""), "");
    std::map<std::string, uint64_t> bytes;
    nlohmann::json report = nlohmann::json::parse(run.output, nullptr, false);
    if (report.is_discarded() || !report.contains("older_than")) {
        ADD_FAILURE() << "no listing: " << run.output << run.errors;
        return bytes;
    }
    for (const nlohmann::json &directory : report["older_than"]["directories"])
        bytes[directory["path"]] = directory["bytes"];
    return bytes;
}

// Each row's old bytes at the age are those the walk found dated before
// its cutoff: the tree's own sums, and the listing's for the same
// directories, the row of files the directory's less its subdirectories';
// and t marks the rows wholly older.
TEST_F(browser, age_between_rows_is_the_first_edge)
{
    browse(80, 24, "--older-than=400d");
    EXPECT_EQ(rstrip(screen_row(2)), "Older than 400d (last written before 1989-11-05)");
    std::map<std::string, uint64_t> listed = listed_old_bytes(work + "/c", "400d");
    auto expect_listed = [&](const std::string &path) {
        uint64_t own = listed[path];
        EXPECT_NE(screen_row(3).find("; " + megabytes(own) + " MB older ("), std::string::npos) << screen();
        std::string files_here;
        for (const shown_row &row : list_of(screen())) {
            if (row.name == "[files here]") {
                files_here = row.old;
                continue;
            }
            uint64_t bytes = listed[path + "/" + row.name.substr(0, row.name.size() - 1)];
            EXPECT_EQ(row.old, megabytes(bytes)) << row.name;
            own -= bytes;
        }
        EXPECT_EQ(files_here, megabytes(own)) << screen();
    };
    expect_rows_before("", "400d", days_back(400));
    expect_listed(work + "/c");
    // t marks the rows wholly before the cutoff: not that of 1y to 2y,
    // which it lies in.
    press({"t"}, "Ending");
    std::vector<std::string> ages = lines_of(screen());
    for (size_t row = 0; row < 13; row++)
        EXPECT_EQ(ages[2 + row][0], row > 10 ? '*' : ' ') << ages[2 + row];
    EXPECT_EQ(rstrip(screen_row(24)), "* wholly older than the edge; any key goes back");
    press({"x"}, "Old%");
    press({"Enter"}, "/c/big_old");
    expect_rows_before("big_old", "400d", days_back(400));
    expect_listed(work + "/c/big_old");
}

struct age_step {
    std::string key;
    int edge;  // a row's, or -1 for the age
};

struct age_edges_case {
    const char *name;
    const char *age;  // between two rows
    int days;         // its days back
    std::vector<age_step> steps;
};

class browser_age_edges : public browser, public ::testing::WithParamInterface<age_edges_case> {};

// < and > go through the rows with the age among them, by its date, and
// back to it; each screen on the way holds that edge's figures.
TEST_P(browser_age_edges, move_through_the_rows_and_back)
{
    const age_edges_case &c = GetParam();
    browse(80, 24, std::string("--older-than=") + c.age);
    expect_rows_before("", c.age, days_back(c.days));
    for (const age_step &step : c.steps) {
        std::string name = step.edge < 0 ? c.age : edge_names[step.edge];
        press({step.key}, "Older than " + name + " (");
        if (step.edge < 0)
            expect_rows_before("", c.age, days_back(c.days));
        else
            expect_rows("", step.edge);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ages, browser_age_edges,
    ::testing::Values(
        age_edges_case{"between_1y_and_2y",
                       "400d",
                       400,
                       {{"<", 9}, {"<", 8}, {">", 9}, {">", -1}, {">", 10}, {">", 11}, {"<", 10}, {"<", -1}}},
        age_edges_case{"between_1d_and_1w", "3d", 3, {{"<", 0}, {">", -1}, {">", 1}, {"<", -1}}},
        // Nothing is older than it: > stays, which the < after it shows.
        age_edges_case{"past_3y", "5y", 5 * 365, {{"<", 11}, {">", -1}, {">", -1}, {"<", 11}}}),
    [](const ::testing::TestParamInfo<age_edges_case> &info) { return std::string(info.param.name); });

struct age_files_case {
    const char *name;
    const char *age;  // between two rows
    int days;         // its days back
    std::vector<tree_file> more;
    const char *directory;
    std::vector<std::string> listed;  // the lines of f's list
};

class browser_age_files : public browser, public ::testing::WithParamInterface<age_files_case> {};

// f at the age lists the files dated before its cutoff, by their own
// local date as the walk dates them: one on the cutoff's date is not old,
// nor one of 1979 when the cutoff is earlier, though a packed date holds
// both to 1980.
TEST_P(browser_age_files, old_files_before_the_cutoff)
{
    const age_files_case &c = GetParam();
    for (const tree_file &file : c.more) {
        make_file(work + "/c/" + file.path, file.size, local_noon(file.year, file.month, file.day));
        files.push_back(file);
    }
    browse(80, 24, std::string("--older-than=") + c.age);
    expect_rows_before("", c.age, days_back(c.days));
    std::vector<std::string> moves;
    for (const shown_row &row : list_of(screen())) {
        if (row.name == std::string(c.directory) + "/")
            break;
        moves.push_back("Down");
    }
    moves.push_back("Enter");
    press(moves, "/c/" + std::string(c.directory) + "\n");
    press({"f"}, "Old files in");
    std::vector<std::string> lines = lines_of(screen());
    ASSERT_GE(lines.size(), 3 + c.listed.size()) << screen();
    EXPECT_EQ(rstrip(lines[1]),
              "Files directly in it last written before " + date_text(days_back(c.days)) + ", largest first");
    EXPECT_EQ(rstrip(lines[2]), std::to_string(c.listed.size()) + (c.listed.size() == 1 ? " file" : " files"));
    for (size_t i = 0; i < c.listed.size(); i++)
        EXPECT_EQ(rstrip(lines[3 + i]), c.listed[i]);
    EXPECT_EQ(rstrip(lines[3 + c.listed.size()]), "") << screen();
}

INSTANTIATE_TEST_SUITE_P(
    ages, browser_age_files,
    ::testing::Values(age_files_case{"either_side_of_400d",
                                     "400d",
                                     400,
                                     {{"mixed/before", 1500000, 1989, 11, 4}, {"mixed/on", 2500000, 1989, 11, 5}},
                                     "mixed",
                                     {"                 1,500,000 bytes  1989-11-04  before"}},
                      age_files_case{"before_1980",
                                     "12y",
                                     12 * 365,
                                     {{"ancient/first", 3000000, 1975, 5, 5},
                                      {"ancient/late", 4000000, 1979, 6, 1},
                                      {"ancient/eighty", 2000000, 1980, 1, 1}},
                                     "ancient",
                                     {"                 3,000,000 bytes  1975-05-05  first"}}),
    [](const ::testing::TestParamInfo<age_files_case> &info) { return std::string(info.param.name); });

// A directory the walk could not read shows as the unread list names it,
// and the run ends with status 2.
TEST_F(browser, unreadable_directory_shown_as_such)
{
    make_file(work + "/c/locked/secret", 1000, local_noon(1985, 1, 1));
    chmod((work + "/c/locked").c_str(), 0);
    // root reads everything: the walk is made by nobody, from a copy
    // nobody can reach.
    std::string before;
    if (geteuid() == 0) {
        before = "cp " + std::string(ostrel_binary) + " ./ostrel-copy && chmod 755 ostrel-copy\n";
        std::ofstream(work + "/ostrel.sh");
    }
    std::string command = geteuid() == 0 ? "/usr/sbin/runuser -u nobody -m -- " + work + "/ostrel-copy" : ostrel_binary;
    std::ofstream(work + "/ostrel.sh") << before << "exec env TZ=EST5EDT,M4.1.0,M10.5.0 OSTREL_CLOCK=" << test_clock()
                                       << " " << command << " --browse " << work << "/c\n";
    start(80, 24,
          "cd " + work +
              "\nsh ostrel.sh\necho $? > status.tmp\nmv status.tmp "
              "status.txt\nexec sleep 600\n");
    ASSERT_TRUE(wait_for_text("Older than")) << screen();
    std::vector<shown_row> rows = list_of(screen());
    bool found = false;
    for (const shown_row &row : rows)
        if (row.name.rfind("locked/", 0) == 0) {
            found = true;
            EXPECT_EQ(row.mark, "!");
            EXPECT_EQ(row.name, "locked/ (Permission denied)");
            EXPECT_EQ(row.total, "0.000");
        }
    EXPECT_TRUE(found) << screen();
    keys({"q"});
    ASSERT_TRUE(wait_for_file("status.txt"));
    EXPECT_EQ(file("status.txt"), "2\n");
    EXPECT_NE(screen().find("ostrel: cannot read '" + work + "/c/locked': Permission denied"), std::string::npos)
        << screen();
}

// A name from the disk can neither break its row nor send the terminal
// commands: control bytes and bytes of no UTF-8 show as "?", a wide
// character takes its two columns, and a name past the row is cut.
TEST_F(browser, names_shown_safely)
{
    const std::string long_name(200, 'n');
    std::string wide_name;
    for (int i = 0; i < 60; i++)
        wide_name += "\xe6\x97\xa5";
    for (const std::string &name : {std::string("tab\there"), std::string("\xff\xfe\x1b[2J"),
                                    std::string("\xe6\x97\xa5\xe6\x9c\xac"), long_name, wide_name})
        make_file(work + "/c/" + name + "/old", 100000000, local_noon(1985, 1, 1));
    browse();
    std::vector<std::string> names = names_of(list_of(screen()));
    EXPECT_NE(std::find(names.begin(), names.end(), "tab?here/"), names.end()) << screen();
    EXPECT_NE(std::find(names.begin(), names.end(), "???[2J/"), names.end()) << screen();
    EXPECT_NE(std::find(names.begin(), names.end(), "\xe6\x97\xa5\xe6\x9c\xac/"), names.end()) << screen();
    EXPECT_EQ(names.size(), 10u) << "every row whole:\n" << screen();
    int cut = 0;
    for (const std::string &line : lines_of(screen()))
        if (line.find("nnnn") != std::string::npos || line.find(wide_name.substr(0, 30)) != std::string::npos) {
            EXPECT_EQ(line.substr(line.size() - 2), "~/") << "cut at the edge: " << line;
            cut++;
        }
    EXPECT_EQ(cut, 2) << screen();
}

// Ctrl-Z gives the shell its own screen and modes back; fg draws the
// browser again where it was.
TEST_F(browser, ctrl_z_gives_the_shell_its_screen_and_fg_draws_again)
{
    start(80, 24, "cd " + work + "\nexec bash --norc --noprofile -i\n");
    ASSERT_TRUE(wait_for_text("bash")) << screen();
    // ostrel is the shell's own child, so that the shell sees it stop
    // rather than a script's shell, which stops first; fg gives its status.
    keys(
        {"stty -a > before.txt; echo the shell was here; " + ostrel_command("") + " --browse " + work + "/c", "Enter"});
    ASSERT_TRUE(wait_for_text("Older than")) << screen();
    press({"Enter"}, "/c/big_old");
    keys({"C-z"});
    ASSERT_TRUE(wait_for_text("Stopped")) << screen();
    EXPECT_NE(screen().find("the shell was here"), std::string::npos) << screen();
    EXPECT_EQ(screen().find("Older than"), std::string::npos) << "the browser's screen left:\n" << screen();
    keys({"stty -a > stopped.txt; fg; echo $? > status.txt", "Enter"});
    ASSERT_TRUE(wait_for_file("stopped.txt")) << screen();
    ASSERT_TRUE(wait_for_text("Older than")) << screen();
    EXPECT_EQ(file("stopped.txt"), file("before.txt"));
    expect_rows("big_old", 9);
    keys({"q"});
    ASSERT_TRUE(wait_for_file("status.txt")) << screen();
    EXPECT_EQ(file("status.txt"), "0\n");
    EXPECT_EQ(screen().find("Older than"), std::string::npos) << "drawn again on its own screen:\n" << screen();
}

// From 60x15 up the browser draws; under that it says so until it grows.
TEST_F(browser, resize_repaints)
{
    browse(80, 24);
    resize(60, 15);
    ASSERT_TRUE(wait_for([&] { return lines_of(screen()).size() == 15 && screen().find("Old%") != std::string::npos; }))
        << screen();
    expect_rows("", 9);
    resize(59, 15);
    ASSERT_TRUE(wait_for_text("The browser needs 60x15 or more; this terminal is 59x15")) << screen();
    resize(80, 24);
    ASSERT_TRUE(wait_for_text("Old%")) << screen();
    expect_rows("", 9);
}

struct quit_case {
    const char *name;
    std::string key;
    const char *status;  // Ctrl-C ends it as the signal does
};

class browser_quits : public browser, public ::testing::WithParamInterface<quit_case> {};

// The browser draws on the terminal's other screen: what the shell showed
// is back afterwards, and so are the modes.
TEST_P(browser_quits, leaving_the_terminal_as_it_was)
{
    browse();
    keys({GetParam().key});
    ASSERT_TRUE(wait_for_file("status.txt"));
    EXPECT_EQ(file("status.txt"), GetParam().status);
    EXPECT_EQ(file("after.txt"), file("before.txt"));
    EXPECT_EQ(rstrip(screen_row(1)), "the shell was here");
    EXPECT_EQ(screen().find("Older than"), std::string::npos) << screen();
}

INSTANTIATE_TEST_SUITE_P(keys, browser_quits,
                         ::testing::Values(quit_case{"q", "q", "0\n"}, quit_case{"escape", "Escape", "0\n"},
                                           quit_case{"ctrl_c", "C-c", "130\n"}),
                         [](const ::testing::TestParamInfo<quit_case> &info) { return std::string(info.param.name); });

TEST_F(browser, dumb_terminal_refused)
{
    start_browser(80, 24, "--browse " + work + "/c", "export TERM=dumb\n");
    ASSERT_TRUE(wait_for_file("status.txt"));
    EXPECT_EQ(file("status.txt"), "1\n");
    EXPECT_NE(screen().find("ostrel: --browse needs a terminal (not TERM=dumb) "
                            "on standard output\n"
                            "ostrel: try 'ostrel --help' for more information"),
              std::string::npos)
        << screen();
}

// ---- Saved scans browsed, and compared

class browser_scans : public browser {
  protected:
    // The tree's scan saved in the test's directory as `name`.
    void save(const std::string &name, const std::vector<std::string> &more = {})
    {
        std::vector<std::string> arguments = {"--rows", "--save=" + work + "/" + name};
        arguments.insert(arguments.end(), more.begin(), more.end());
        arguments.push_back(work + "/c");
        ASSERT_EQ(run_ostrel_with(arguments, ostrel_environment(""), "").status, 0);
    }
    // The screens of a browse at its first directory, in big_old, and at
    // the edge of two years there.
    std::vector<std::string> screens(const std::string &arguments)
    {
        // The browse before ends once this one has started, on the same
        // server: a session asked of a server still ending is lost.
        std::string before = tmux({"list-sessions", "-F", "#{session_id}"});
        start_browser(80, 24, arguments);
        if (!before.empty())
            tmux({"kill-session", "-t", before.substr(0, before.find('\n'))});
        if (!wait_for_text("Older than"))
            return {screen()};
        std::vector<std::string> shown = {screen()};
        keys({"Enter"});
        wait_for_text("/c/big_old");
        shown.push_back(screen());
        keys({">", "t"});
        wait_for_text("Ending");
        shown.push_back(screen());
        keys({"x", "q"});
        wait_for_file("status.txt");
        unlink((work + "/status.txt").c_str());
        return shown;
    }
};

// A scan saved and browsed later shows what the live browse showed.
TEST_F(browser_scans, saved_scan_browsed_as_it_was_walked)
{
    save("tree.scan");
    std::vector<std::string> live = screens("--browse " + work + "/c");
    std::vector<std::string> saved = screens("--browse --from=" + work + "/tree.scan");
    ASSERT_EQ(live.size(), 3u) << live[0];
    EXPECT_EQ(saved, live);
    EXPECT_NE(live[2].find("The files directly in " + work + "/c/big_old\n"), std::string::npos) << live[2];
}

// Each row's change since the earlier scan: what grew, what is new, what
// is gone; the order by change; and the directory of the scan browsed gone
// from this host by the time its old files are asked for.
TEST_F(browser_scans, compare_marks_what_changed)
{
    save("old.scan");
    remove_tree(work + "/c/mixed");
    make_file(work + "/c/big_old/older", 4000000, local_noon(1984, 1, 1));
    make_file(work + "/c/fresh/old", 2500000, local_noon(1985, 5, 5));
    browse(80, 24, "--compare=" + work + "/old.scan");
    EXPECT_EQ(rstrip(screen_row(3)), "Total 21.465 MB in 37 files; 14.465 MB older (67%); since -0.500, older +3.500");
    // The mark, and the change of the old bytes, of each row by its name.
    auto changes = [&](std::vector<std::string> *order) {
        std::map<std::string, std::string> found;
        static const std::regex row_form(R"(^([ !+-]) *[0-9,.]+ +([+-][0-9,.]+|0) .* ([0-9]+%|-) (.*)$)");
        for (const std::string &line : lines_of(screen())) {
            std::smatch match;
            if (std::regex_match(line, match, row_form)) {
                found[rstrip(match[4])] = std::string(match[1]) + match[2].str();
                order->push_back(rstrip(match[4]));
            }
        }
        return found;
    };
    std::vector<std::string> order;
    std::map<std::string, std::string> change = changes(&order);
    EXPECT_EQ(change["big_old/"], " +4.000");
    EXPECT_EQ(change["fresh/ (new)"], "++2.500");
    EXPECT_EQ(change["mixed/ (gone)"], "--3.000");
    EXPECT_EQ(change["many/"], " 0");
    EXPECT_EQ(order.size(), 6u) << screen();
    press({"s", "s", "s", "s"}, "sort: change");
    order.clear();
    changes(&order);
    EXPECT_EQ(order,
              (std::vector<std::string>{"big_old/", "fresh/ (new)", "[files here]", "many/", "new/", "mixed/ (gone)"}))
        << "growth first, then by name, then what shrank:\n"
        << screen();
}

// The scan a browse saves is in its FILE before the browser opens, whatever
// becomes of the browser.
TEST_F(browser_scans, scan_saved_before_the_browser_opens)
{
    browse(80, 24, "--save=" + work + "/live.scan");
    EXPECT_EQ(file("live.scan").substr(0, 10), "{\"scan\": 1") << "no scan while the browser shows";
    keys({"C-c"});
    ASSERT_TRUE(wait_for_file("status.txt"));
    save("rows.scan");
    EXPECT_EQ(file("live.scan"), file("rows.scan"));
}

TEST_F(browser_scans, directory_of_a_saved_scan_gone_from_this_host)
{
    save("tree.scan");
    rename((work + "/c").c_str(), (work + "/elsewhere").c_str());
    start_browser(80, 24, "--browse --from=" + work + "/tree.scan");
    ASSERT_TRUE(wait_for_text("Older than")) << screen();
    press({"Enter", "f"}, "Old files in");
    EXPECT_EQ(rstrip(screen_row(3)), "It is not on this host: No such file or directory");
}

struct refused_scan {
    const char *name;
    const char *arguments;  // {} the test's directory
    const char *said;
};

class browser_refusals : public browser_scans, public ::testing::WithParamInterface<refused_scan> {};

// A scan that is not sound, or not of this walk's kind, is refused before
// anything is drawn.
TEST_P(browser_refusals, nothing_drawn)
{
    std::ofstream(work + "/bad.scan") << "{\"scan\": 2}\n";
    std::ofstream(work + "/cut.scan") << "{\"scan\": 1";
    save("atime.scan", {"--time=atime"});
    std::string arguments = GetParam().arguments, said = GetParam().said;
    for (size_t at; (at = arguments.find("{}")) != std::string::npos;)
        arguments.replace(at, 2, work);
    for (size_t at; (at = said.find("{}")) != std::string::npos;)
        said.replace(at, 2, work);
    start_browser(200, 24, arguments);
    ASSERT_TRUE(wait_for_file("status.txt")) << screen();
    EXPECT_EQ(file("status.txt"), "1\n");
    EXPECT_EQ(lines_of(screen())[1], said) << screen();
}

INSTANTIATE_TEST_SUITE_P(
    scans, browser_refusals,
    ::testing::Values(
        refused_scan{"newer_version", "--browse --from={}/bad.scan",
                     "ostrel: '{}/bad.scan' line 1: a scan of version 2; this ostrel reads version 1"},
        refused_scan{"truncated", "--browse --from={}/cut.scan",
                     "ostrel: '{}/cut.scan' line 1: cut short: its last line has no line end"},
        refused_scan{"another_clock", "--browse --compare={}/atime.scan {}/c",
                     "ostrel: '{}/atime.scan' dates files by last read (atime); this walk by last written (mtime)"}),
    [](const ::testing::TestParamInfo<refused_scan> &info) { return std::string(info.param.name); });

// Bytes written to the terminal: the walk's line of progress, cleared
// before the browser takes the other screen, and that screen given back.
TEST_F(browser, progress_while_the_walk_goes_on)
{
    process_setup setup;
    setup.columns = 80;
    setup.rows = 24;
    process_result run =
        run_ostrel_with({"--browse", work + "/c"}, ostrel_environment("", {"TERM=xterm"}), "q", false, setup);
    EXPECT_EQ(run.status, 0);
    static const std::regex progress(
        "\rWalked 1 directory, 1 file, [0-9]+\\.[0-9]{3} MB in [0-9]+\\.[0-9] s: /tmp/[^\r\033]*\033\\[K");
    EXPECT_TRUE(std::regex_search(run.output, progress)) << run.output.substr(0, 300);
    size_t cleared = run.output.find("\r\033[K"), screen = run.output.find("\033[?1049h\033[?25l");
    EXPECT_NE(cleared, std::string::npos);
    EXPECT_LT(cleared, screen) << "the line is cleared before the browser draws";
    EXPECT_EQ(run.output.substr(run.output.size() - 14), "\033[?25h\033[?1049l");
}

}  // namespace
