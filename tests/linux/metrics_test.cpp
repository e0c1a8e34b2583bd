// metrics_test.cpp: build/ostrel --metrics and --output: the exposition text, Debian's promtool and node exporter reading it, and FILE replaced whole or left as it was.
#include "tests/linux/temp_tree_test.h"
#include "tests/support/case_name.h"
#include "tests/support/local_time.h"
#include "tests/support/ostrel_run.h"
#include "tests/support/trees.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>

namespace {

using ::operator<<;  // a row shows as its name

const char *const promtool = "/usr/bin/promtool";
const char *const node_exporter = "/usr/bin/prometheus-node-exporter";
const char *const curl = "/usr/bin/curl";

const char *const ages[13] = {"1d", "1w", "2w", "3w", "4w", "2m", "3m", "2q", "3q", "1y", "2y", "3y", "older"};

// What the HELP lines say of the ages on 10 December 1990, files dated by
// the clock `dated_by` names: the report's Ending dates, each age up to the
// day before the one above it.
std::string age_dates(const std::string &dated_by = "of their last write")
{
    return " by the local date " + dated_by +
           "; age \"1d\" holds 1990-12-10 (today, from local midnight) and every "
           "later date, \"1w\" 1990-12-03 to 1990-12-09, \"2w\" 1990-11-26 to 1990-12-02, \"3w\" 1990-11-19 to "
           "1990-11-25, \"4w\" 1990-11-12 to 1990-11-18, \"2m\" 1990-10-11 to 1990-11-11, \"3m\" 1990-09-11 to "
           "1990-10-10, \"2q\" 1990-06-13 to 1990-09-10, \"3q\" 1990-03-15 to 1990-06-12, \"1y\" 1989-12-10 to "
           "1990-03-14, \"2y\" 1988-12-10 to 1989-12-09, \"3y\" 1987-12-11 to 1988-12-09, \"older\" every date before "
           "1987-12-11.\n";
}

// The series of one drive: `counts` maps an age's index to its bytes and files.
std::string drive_series(const std::string &name, char drive, const std::string &volume,
                         const std::map<int, std::pair<uint64_t, uint64_t>> &counts, bool bytes)
{
    std::string text;
    for (int i = 0; i < 13; i++) {
        std::pair<uint64_t, uint64_t> count = counts.count(i) ? counts.at(i) : std::pair<uint64_t, uint64_t>();
        text += name + "{drive=\"" + drive + "\",volume=\"" + volume + "\",age=\"" + ages[i] + "\"} " +
                std::to_string(bytes ? count.first : count.second) + "\n";
    }
    return text;
}

// What the old-data series' HELP lines say of each edge's cutoff on 10
// December 1990: every date before the edge's Ending date.
std::string cutoff_dates(const std::string &dated_by = "of their last write")
{
    return " by the local date " + dated_by +
           "; older_than \"1d\" holds every date before 1990-12-10 (today), \"1w\" every date before 1990-12-03, "
           "\"2w\" every date before 1990-11-26, \"3w\" every date before 1990-11-19, \"4w\" every date before "
           "1990-11-12, \"2m\" every date before 1990-10-11, \"3m\" every date before 1990-09-11, \"2q\" every date "
           "before 1990-06-13, \"3q\" every date before 1990-03-15, \"1y\" every date before 1989-12-10, \"2y\" every "
           "date before 1988-12-10, \"3y\" every date before 1987-12-11.\n";
}

// The old-data series of one drive, each edge's the ages below it summed.
std::string drive_old_series(const std::string &name, char drive, const std::string &volume,
                             const std::map<int, std::pair<uint64_t, uint64_t>> &counts, bool bytes)
{
    std::string text;
    for (int edge = 0; edge < 12; edge++) {
        uint64_t sum = 0;
        for (const auto &count : counts)
            if (count.first > edge)
                sum += bytes ? count.second.first : count.second.second;
        text += name + "{drive=\"" + drive + "\",volume=\"" + volume + "\",older_than=\"" + ages[edge] + "\"} " +
                std::to_string(sum) + "\n";
    }
    return text;
}

// The scan's duration is whatever it took, and its end with it: shown as
// "D" and "E".
std::string with_duration_masked(const std::string &text)
{
    std::string masked = std::regex_replace(text, std::regex("\nostrel_scan_duration_seconds [0-9]+\\.[0-9]{3}\n"),
                                            "\nostrel_scan_duration_seconds D\n");
    return std::regex_replace(masked, std::regex("\nostrel_scan_end_timestamp_seconds [0-9]+\\.[0-9]{3}\n"),
                              "\nostrel_scan_end_timestamp_seconds E\n");
}

// The value of the one sample of `name` in `text`, in thousandths, exactly
// as written; -1 when there is none.
int64_t thousandths(const std::string &text, const std::string &name)
{
    std::smatch found;
    if (!std::regex_search(text, found, std::regex("(^|\n)" + name + " ([0-9]+)\\.([0-9]{3})\n")))
        return -1;
    return std::stoll(found[2]) * 1000 + std::stoll(found[3]);
}

// Two drives, files in several ages; `c` and `d` map each drive's ages to
// the bytes and files the metrics give.
std::string make_two_drives(void)
{
    std::string tree = make_temp_tree();
    make_file(tree + "/c/today", 1234567, local_noon(1990, 12, 10));
    make_file(tree + "/c/next_year", 10, local_noon(1991, 5, 1));
    make_file(tree + "/c/old/last_month", 5000000000ULL, local_noon(1990, 11, 1));
    make_file(tree + "/c/old/older/last_year", 700000, local_noon(1989, 6, 1));
    make_file(tree + "/d/ancient", 42, local_noon(1982, 3, 3));
    make_file(tree + "/d/edge_of_3y", 7, local_noon(1987, 12, 11));
    return tree;
}
const std::map<int, std::pair<uint64_t, uint64_t>> c = {{0, {1234577, 2}}, {5, {5000000000ULL, 1}}, {10, {700000, 1}}},
                                                   d = {{11, {7, 1}}, {12, {42, 1}}};

// The whole text of the metrics of the two drives, the duration and the
// end masked.
std::string metrics_of_two_drives(const std::string &tree)
{
    return
        "# HELP ostrel_data_bytes Bytes of the files each drive holds (the clock --time names dates them)," +
        age_dates() + "# TYPE ostrel_data_bytes gauge\n" +
        drive_series("ostrel_data_bytes", 'C', tree + "/c", c, true) +
        drive_series("ostrel_data_bytes", 'D', tree + "/d", d, true) +
        "# HELP ostrel_data_files Files each drive holds (the clock --time names dates them)," + age_dates() +
        "# TYPE ostrel_data_files gauge\n" + drive_series("ostrel_data_files", 'C', tree + "/c", c, false) +
        drive_series("ostrel_data_files", 'D', tree + "/d", d, false) +
        "# HELP ostrel_old_data_bytes Bytes of the files each drive holds dated before a cutoff, all the ages below "
        "it (the clock --time names dates them)," + cutoff_dates() + "# TYPE ostrel_old_data_bytes gauge\n" +
        drive_old_series("ostrel_old_data_bytes", 'C', tree + "/c", c, true) +
        drive_old_series("ostrel_old_data_bytes", 'D', tree + "/d", d, true) +
        "# HELP ostrel_old_data_files Files each drive holds dated before a cutoff, all the ages below it (the "
        "clock --time names dates them)," + cutoff_dates() + "# TYPE ostrel_old_data_files gauge\n" +
        drive_old_series("ostrel_old_data_files", 'C', tree + "/c", c, false) +
        drive_old_series("ostrel_old_data_files", 'D', tree + "/d", d, false) +
        "# HELP ostrel_unread_directories Directories of the drive that could not be read, so its figures leave "
        "them out.\n"
        "# TYPE ostrel_unread_directories gauge\n"
        "ostrel_unread_directories{drive=\"C\",volume=\"" + tree + "/c\"} 0\n"
        "ostrel_unread_directories{drive=\"D\",volume=\"" + tree + "/d\"} 0\n"
        "# HELP ostrel_survey_complete 1 when everything under the drive was read, 0 when a directory could not be "
        "read or memory ran out, so its figures leave something out.\n"
        "# TYPE ostrel_survey_complete gauge\n"
        "ostrel_survey_complete{drive=\"C\",volume=\"" + tree + "/c\"} 1\n"
        "ostrel_survey_complete{drive=\"D\",volume=\"" + tree + "/d\"} 1\n"
        "# HELP ostrel_scan_duration_seconds How long the survey took, in seconds.\n"
        "# TYPE ostrel_scan_duration_seconds gauge\n"
        "ostrel_scan_duration_seconds D\n"
        "# HELP ostrel_scan_end_timestamp_seconds When the survey ended, in seconds since 1970 UTC.\n"
        "# TYPE ostrel_scan_end_timestamp_seconds gauge\n"
        "ostrel_scan_end_timestamp_seconds E\n"
        "# HELP ostrel_build_info The version of ostrel that surveyed the drives.\n"
        "# TYPE ostrel_build_info gauge\n"
        "ostrel_build_info{version=\"1.0\"} 1\n";
}

TEST(metrics, give_each_drive_and_age_with_the_dates_in_the_help)
{
    std::string tree = make_two_drives();
    process_result run = run_process({ostrel_binary, "--metrics", tree + "/c", tree + "/d"}, ostrel_environment(""), "");
    remove_tree(tree);

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(with_duration_masked(run.output), metrics_of_two_drives(tree));
}

// The JSON array of a table's 13 numbers, bytes or files, as `counts` maps them.
std::string row_numbers(const std::map<int, std::pair<uint64_t, uint64_t>> &counts, bool bytes)
{
    std::string text = "[";
    for (int i = 0; i < 13; i++) {
        std::pair<uint64_t, uint64_t> count = counts.count(i) ? counts.at(i) : std::pair<uint64_t, uint64_t>();
        text += (i ? ", " : "") + std::to_string(bytes ? count.first : count.second);
    }
    return text + "]";
}

// Rows and metrics listen to one walk: each directory's row as its walk
// ends, then the drives' metrics, exactly as each alone gives them.
TEST(metrics, follow_the_rows_of_the_same_walk)
{
    std::string tree = make_two_drives();
    process_result run = run_process(
        {ostrel_binary, "--rows", "--max-depth=1", "--metrics", tree + "/c", tree + "/d"}, ostrel_environment(""), "");
    remove_tree(tree);

    const std::map<int, std::pair<uint64_t, uint64_t>> old = {{5, {5000000000ULL, 1}}, {10, {700000, 1}}};
    auto row = [&](char drive, const std::string &path, int depth,
                   const std::map<int, std::pair<uint64_t, uint64_t>> &counts) {
        return std::string("{\"drive\": \"") + drive + "\", \"path\": \"" + path + "\", \"depth\": " +
               std::to_string(depth) + ", \"bytes\": " + row_numbers(counts, true) +
               ", \"files\": " + row_numbers(counts, false) + ", \"complete\": true}\n";
    };
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(with_duration_masked(run.output), row('C', tree + "/c/old", 1, old) + row('C', tree + "/c", 0, c) +
                                                    row('D', tree + "/d", 0, d) + metrics_of_two_drives(tree));
}

// The lines of `text` that begin with one of `names`, in order.
std::vector<std::string> samples_of(const std::string &text, const std::vector<std::string> &names)
{
    std::vector<std::string> samples;
    for (const std::string &line : lines_of(text))
        for (const std::string &name : names)
            if (line.compare(0, name.size() + 1, name + "{") == 0)
                samples.push_back(line);
    return samples;
}

// Whether each drive was read whole, and what it left unread, drive by
// drive: a drive's figures never take another's. C holds a directory that
// nobody can read when a case locks it.
struct completeness_case {
    const char *name;
    bool locked;                        // c/locked mode 0, the run as nobody
    std::string memory_blocks;          // OSTREL_MEMORY_BLOCKS, or ""
    int status;
    std::vector<std::string> expected;  // "{}" the tree
};

using survey_completeness = temp_tree_test<completeness_case>;

TEST_P(survey_completeness, is_told_for_each_drive)
{
    const completeness_case &c = GetParam();
    if (c.locked && geteuid() == 0 && access("/usr/sbin/runuser", X_OK) != 0)
        GTEST_SKIP() << "root reads every directory, and there is no runuser to run the program as nobody";
    make_file(tree + "/c/a/f", 1000, test_clock());
    make_file(tree + "/c/locked/secret", 20, test_clock());
    make_file(tree + "/d/f", 300, test_clock());
    if (c.locked)
        chmod((tree + "/c/locked").c_str(), 0);
    std::vector<std::string> more;
    if (!c.memory_blocks.empty())
        more.push_back("OSTREL_MEMORY_BLOCKS=" + c.memory_blocks);
    process_result run = run_ostrel_with({"--metrics", tree + "/c", tree + "/d"}, ostrel_environment("", more), "",
                                         c.locked && geteuid() == 0);
    chmod((tree + "/c/locked").c_str(), 0755);

    EXPECT_EQ(run.status, c.status) << run.errors;
    std::vector<std::string> expected;
    for (const std::string &line : c.expected)
        expected.push_back(with_tree(line, tree));
    EXPECT_EQ(samples_of(run.output, {"ostrel_unread_directories", "ostrel_survey_complete"}), expected);
}

INSTANTIATE_TEST_SUITE_P(
    runs, survey_completeness,
    ::testing::Values(
        completeness_case{"everything_read", false, "", 0,
                          {"ostrel_unread_directories{drive=\"C\",volume=\"{}/c\"} 0",
                           "ostrel_unread_directories{drive=\"D\",volume=\"{}/d\"} 0",
                           "ostrel_survey_complete{drive=\"C\",volume=\"{}/c\"} 1",
                           "ostrel_survey_complete{drive=\"D\",volume=\"{}/d\"} 1"}},
        completeness_case{"a_directory_of_the_first_drive_unread", true, "", 2,
                          {"ostrel_unread_directories{drive=\"C\",volume=\"{}/c\"} 1",
                           "ostrel_unread_directories{drive=\"D\",volume=\"{}/d\"} 0",
                           "ostrel_survey_complete{drive=\"C\",volume=\"{}/c\"} 0",
                           "ostrel_survey_complete{drive=\"D\",volume=\"{}/d\"} 1"}},
        // The walk's path, the root's record and its table, then nothing:
        // C stops at its first subdirectory, and D's root is never read, so
        // that D has no figures at all but this one.
        completeness_case{"memory_ran_out", false, "3", 2,
                          {"ostrel_unread_directories{drive=\"C\",volume=\"{}/c\"} 0",
                           "ostrel_survey_complete{drive=\"C\",volume=\"{}/c\"} 0",
                           "ostrel_survey_complete{drive=\"D\",volume=\"{}/d\"} 0"}}),
    case_name());

// du's words each date a file by their own clock: a file written in 1985,
// read in June 1989 and whose status changed as the test made it (after
// the clock of the run, so in "1d"). The HELP lines name the clock.
struct clock_case {
    const char *name;
    std::vector<std::string> options;
    const char *dated_by;  // as the HELP lines say it
    const char *age;       // where the file's bytes are
};

using file_clock = temp_tree_test<clock_case>;

TEST_P(file_clock, dates_each_file_and_names_itself_in_the_help)
{
    const clock_case &c = GetParam();
    make_file(tree + "/c/f", 1000, local_noon(1985, 1, 1));
    struct timespec times[2] = {{(time_t)local_noon(1989, 6, 1), 0}, {(time_t)local_noon(1985, 1, 1), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (tree + "/c/f").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    std::vector<std::string> command = {ostrel_binary, "--metrics"};
    command.insert(command.end(), c.options.begin(), c.options.end());
    command.push_back(tree + "/c");
    process_result run = run_process(command, ostrel_environment(""), "");

    EXPECT_EQ(run.status, 0) << run.errors;
    std::vector<std::string> expected;
    for (const char *age : ages)
        expected.push_back("ostrel_data_bytes{drive=\"C\",volume=\"" + tree + "/c\",age=\"" + age + "\"} " +
                           (strcmp(age, c.age) == 0 ? "1000" : "0"));
    EXPECT_EQ(samples_of(run.output, {"ostrel_data_bytes"}), expected);
    std::vector<std::string> expected_old;
    int row = 0;
    while (strcmp(ages[row], c.age) != 0)
        row++;
    for (int edge = 0; edge < 12; edge++)
        expected_old.push_back("ostrel_old_data_bytes{drive=\"C\",volume=\"" + tree + "/c\",older_than=\"" +
                               ages[edge] + "\"} " + (row > edge ? "1000" : "0"));
    EXPECT_EQ(samples_of(run.output, {"ostrel_old_data_bytes"}), expected_old);
    for (const char *name : {"ostrel_data_bytes Bytes of the files", "ostrel_data_files Files"})
        EXPECT_NE(run.output.find(std::string("# HELP ") + name +
                                  " each drive holds (the clock --time names dates them)," + age_dates(c.dated_by)),
                  std::string::npos)
            << run.output;
    for (const char *name : {"ostrel_old_data_bytes Bytes of the files", "ostrel_old_data_files Files"})
        EXPECT_NE(run.output.find(std::string("# HELP ") + name +
                                  " each drive holds dated before a cutoff, all the ages below it (the clock --time "
                                  "names dates them)," +
                                  cutoff_dates(c.dated_by)),
                  std::string::npos)
            << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    words, file_clock,
    ::testing::Values(clock_case{"default", {}, "of their last write", "older"},
                      clock_case{"mtime", {"--time=mtime"}, "of their last write", "older"},
                      clock_case{"modification", {"--time=modification"}, "of their last write", "older"},
                      clock_case{"atime", {"--time=atime"}, "they were last read", "2y"},
                      clock_case{"access", {"--time=access"}, "they were last read", "2y"},
                      clock_case{"use", {"--time=use"}, "they were last read", "2y"},
                      clock_case{"ctime", {"--time=ctime"}, "their status last changed", "1d"},
                      clock_case{"status", {"--time", "status"}, "their status last changed", "1d"}),
    case_name());

// At the prompt a drive surveyed twice has the figures of its last survey,
// given once. A file of two links counts once per run, at the first survey
// only, so the second survey has fewer bytes than the first.
TEST(metrics_of_a_drive_surveyed_twice, are_those_of_its_last_survey)
{
    std::string tree = make_temp_tree();
    make_file(tree + "/c/f", 10, test_clock());
    make_file(tree + "/c/x", 1000, test_clock());
    link((tree + "/c/x").c_str(), (tree + "/c/y").c_str());
    process_result run = run_process({ostrel_binary, "--metrics"}, ostrel_environment("C=" + tree + "/c"), "cc\x1b");
    remove_tree(tree);

    EXPECT_EQ(run.status, 0) << run.errors;
    std::vector<std::string> bytes = samples_of(run.output, {"ostrel_data_bytes"}),
                             files = samples_of(run.output, {"ostrel_data_files"});
    ASSERT_EQ(bytes.size(), 13u) << run.output;
    ASSERT_EQ(files.size(), 13u) << run.output;
    EXPECT_EQ(bytes[0], "ostrel_data_bytes{drive=\"C\",volume=\"" + tree + "/c\",age=\"1d\"} 10");
    EXPECT_EQ(files[0], "ostrel_data_files{drive=\"C\",volume=\"" + tree + "/c\",age=\"1d\"} 1");
    EXPECT_EQ(samples_of(run.output, {"ostrel_old_data_bytes"}).size(), 12u) << run.output;
    EXPECT_EQ(samples_of(run.output, {"ostrel_old_data_files"}).size(), 12u) << run.output;
}

// The survey ends when its duration has passed since it began, at the
// clock's time (OSTREL_CLOCK, fixed): a run whose keys come 0.2 s after
// the shell starts it lasts some of that, so its end is not its start. How
// much of it depends on how soon the program is running (a sanitized build
// under load starts late): only that it lasts is certain.
TEST(metrics_end_timestamp, is_the_start_and_the_duration)
{
    std::string tree = make_temp_tree();
    make_file(tree + "/c/f", 10, test_clock());
    std::string keys_later = std::string("/bin/sleep 0.2; printf 'c\\033'"),
                command = "{ " + keys_later + "; } | " + ostrel_binary + " --metrics";
    process_result run = run_process({"/bin/sh", "-c", command}, ostrel_environment("C=" + tree + "/c"), "");
    remove_tree(tree);

    EXPECT_EQ(run.status, 0) << run.errors;
    int64_t duration = thousandths(run.output, "ostrel_scan_duration_seconds"),
            end = thousandths(run.output, "ostrel_scan_end_timestamp_seconds");
    EXPECT_GT(duration, 0) << run.output;
    EXPECT_EQ(end, test_clock() * 1000 + duration) << run.output;
}

// Debian's promtool lints the text as Prometheus reads it, names and HELP
// included: it has nothing to say, whatever the paths hold.
struct lint_case {
    const char *name;
    std::vector<std::string> drives;  // below the tree
    std::string keys;                 // with no drive named: at the prompt, C the tree's first
};


using promtool_check = temp_tree_test<lint_case>;

TEST_P(promtool_check, has_nothing_to_say)
{
    const lint_case &c = GetParam();
    std::vector<std::string> command = {ostrel_binary, "--metrics"};
    for (const std::string &drive : c.drives) {
        make_file(tree + "/" + drive + "/f", 1000, test_clock());
        command.push_back(tree + "/" + drive);
    }
    std::string setting = c.keys.empty() ? "" : "C=" + tree;
    if (!c.keys.empty())
        make_file(tree + "/f", 5, test_clock());
    process_result run = run_process(command, ostrel_environment(setting), c.keys);
    ASSERT_EQ(run.status, 0) << run.errors;
    process_result lint = run_process({promtool, "check", "metrics"}, {}, run.output);
    EXPECT_EQ(lint.status, 0);
    EXPECT_EQ(lint.output, "");
    EXPECT_EQ(lint.errors, "");
    // promtool does not look for a series given twice, which Prometheus refuses.
    std::set<std::string> series;
    size_t samples = 0;
    for (const std::string &line : lines_of(run.output))
        if (line[0] != '#') {
            series.insert(line.substr(0, line.rfind(' ')));
            samples++;
        }
    EXPECT_EQ(series.size(), samples);
    EXPECT_EQ(samples, 52 * c.drives.size() + (c.keys.size() > 1 ? 52 : 0) + 3);
}

INSTANTIATE_TEST_SUITE_P(
    runs, promtool_check,
    ::testing::Values(lint_case{"one_drive", {"c"}, ""},
                      lint_case{"names_to_escape", {"quote\"back\\slash\nnew line", "caf\xe9 \xc3\xa9"}, ""},
                      lint_case{"a_drive_typed_twice_is_given_once", {}, "cc\x1b"}),
    case_name());

// ---- Read by Debian's node exporter, on a loopback port of its own

// A port nobody listens on now.
int free_port(void)
{
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (probe < 0 || bind(probe, (sockaddr *)&address, sizeof address) != 0 ||
        getsockname(probe, (sockaddr *)&address, &length) != 0)
        return 0;
    close(probe);
    return ntohs(address.sin_port);
}

// The exporter runs beside the test, so it is started here and not by
// run_process, which waits for its program to end; its output goes nowhere.
pid_t start_exporter(int port, const std::string &textfiles)
{
    std::string listen = "--web.listen-address=127.0.0.1:" + std::to_string(port),
                directory = "--collector.textfile.directory=" + textfiles;
    pid_t child = fork();
    if (child == 0) {
        freopen("/dev/null", "r", stdin);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execl(node_exporter, node_exporter, listen.c_str(), directory.c_str(), "--collector.disable-defaults",
              "--collector.textfile", (char *)0);
        _exit(127);
    }
    return child;
}

// name{labels} to value, each label "key=value" in the order the exporter
// gives them (by key), values unescaped.
std::map<std::string, double> series_of(const std::string &text)
{
    std::map<std::string, double> series;
    for (const std::string &line : lines_of(text)) {
        if (line.empty() || line[0] == '#')
            continue;
        size_t at = line.find_first_of("{ ");
        std::string key = line.substr(0, at);
        if (line[at] == '{') {
            key += "{";
            for (at++; line[at] != '}';) {
                size_t equals = line.find('=', at);
                key += line.substr(at, equals - at) + "=";
                for (at = equals + 2; line[at] != '"'; at++) {
                    if (line[at] == '\\')
                        at++, key += line[at] == 'n' ? '\n' : line[at];
                    else
                        key += line[at];
                }
                at++;
                if (line[at] == ',') {
                    key += ",";
                    at++;
                }
            }
            key += "}";
            at++;
        }
        series[key] = std::stod(line.substr(at + 1));
    }
    return series;
}

// Every series of the text file, scraped over HTTP as Prometheus does, holds
// the figure of the JSON report of the same tree; the exporter read the
// file without an error. Exporter stopped after, its directory removed.
TEST(node_exporter, serves_every_series_with_the_figures_of_the_json)
{
    std::string tree = make_temp_tree(), textfiles = make_temp_tree();
    make_file(tree + "/c/today", 1234567, local_noon(1990, 12, 10));
    make_file(tree + "/c/a/last_month", 5000000, local_noon(1990, 11, 1));
    make_file(tree + "/c/a/b/last_year", 700000, local_noon(1989, 6, 1));
    make_file(tree + "/caf\xe9 \"d\"/ancient", 42, local_noon(1982, 3, 3));
    std::vector<std::string> drives = {tree + "/c", tree + "/caf\xe9 \"d\""};
    std::vector<std::string> metrics_command = {ostrel_binary, "--metrics", "--output", textfiles + "/ostrel.prom"},
                             json_command = {ostrel_binary, "--json"};
    metrics_command.insert(metrics_command.end(), drives.begin(), drives.end());
    json_command.insert(json_command.end(), drives.begin(), drives.end());
    process_result metrics = run_process(metrics_command, ostrel_environment(""), "");
    process_result json = run_process(json_command, ostrel_environment(""), "");

    int port = free_port();
    ASSERT_NE(port, 0);
    pid_t exporter = start_exporter(port, textfiles);
    ASSERT_GT(exporter, 0);
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/metrics";
    process_result scrape;
    // Up within a second or two; each try waits at most a second.
    for (int attempt = 0; attempt < 100; attempt++) {
        scrape = run_process({curl, "--silent", "--fail", "--max-time", "1", url}, {}, "");
        if (scrape.status == 0)
            break;
        struct timespec pause = {0, 50 * 1000 * 1000};
        nanosleep(&pause, 0);
    }
    kill(exporter, SIGTERM);
    int exit_status = 0;
    waitpid(exporter, &exit_status, 0);
    remove_tree(tree);
    remove_tree(textfiles);

    ASSERT_EQ(metrics.status, 0) << metrics.errors;
    ASSERT_EQ(scrape.status, 0) << "the exporter never answered";
    nlohmann::json report = nlohmann::json::parse(json.output, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << json.output;
    std::map<std::string, double> served = series_of(scrape.output);
    EXPECT_EQ(served["node_textfile_scrape_error"], 0);

    std::map<std::string, double> expected;
    for (const nlohmann::json &volume : report["volumes"]) {
        std::string labels_before = "{age=", labels_after = ",drive=" + volume["drive"].get<std::string>() +
                                                             ",volume=" + volume["directory"].get<std::string>() + "}";
        for (int i = 0; i < 13; i++) {
            expected["ostrel_data_bytes" + labels_before + ages[i] + labels_after] = volume["buckets"][i]["bytes"];
            expected["ostrel_data_files" + labels_before + ages[i] + labels_after] = volume["buckets"][i]["files"];
        }
        for (int edge = 0; edge < 12; edge++) {
            std::string labels = "{drive=" + volume["drive"].get<std::string>() + ",older_than=" + ages[edge] +
                                 ",volume=" + volume["directory"].get<std::string>() + "}";
            double bytes = 0, files = 0;
            for (int i = edge + 1; i < 13; i++) {
                bytes += volume["buckets"][i]["bytes"].get<double>();
                files += volume["buckets"][i]["files"].get<double>();
            }
            expected["ostrel_old_data_bytes" + labels] = bytes;
            expected["ostrel_old_data_files" + labels] = files;
        }
        expected["ostrel_unread_directories{drive=" + volume["drive"].get<std::string>() +
                 ",volume=" + volume["directory"].get<std::string>() + "}"] = 0;
        expected["ostrel_survey_complete{drive=" + volume["drive"].get<std::string>() +
                 ",volume=" + volume["directory"].get<std::string>() + "}"] = 1;
    }
    expected["ostrel_build_info{version=1.0}"] = 1;
    std::map<std::string, double> ours;
    for (const auto &item : served)
        if (item.first.compare(0, 7, "ostrel_") == 0 && item.first != "ostrel_scan_duration_seconds" &&
            item.first != "ostrel_scan_end_timestamp_seconds")
            ours.insert(item);
    EXPECT_EQ(ours, expected);
    EXPECT_EQ(served.count("ostrel_scan_duration_seconds"), 1u);
    EXPECT_EQ(llround(served["ostrel_scan_end_timestamp_seconds"] * 1000),
              test_clock() * 1000 + llround(served["ostrel_scan_duration_seconds"] * 1000));
    EXPECT_EQ(report["volumes"].size(), 2u);
}

// ---- The old data: what is dated before each edge, one series apiece

// The report's 12 edges on 10 December 1990 and their Ending dates: a file
// dated before an edge's is older than it.
struct edge_ending {
    const char *name;
    local_day ending;
};
const edge_ending edge_endings[12] = {
    {"1d", local_day(1990, 12, 10)}, {"1w", local_day(1990, 12, 3)},  {"2w", local_day(1990, 11, 26)},
    {"3w", local_day(1990, 11, 19)}, {"4w", local_day(1990, 11, 12)}, {"2m", local_day(1990, 10, 11)},
    {"3m", local_day(1990, 9, 11)},  {"2q", local_day(1990, 6, 13)},  {"3q", local_day(1990, 3, 15)},
    {"1y", local_day(1989, 12, 10)}, {"2y", local_day(1988, 12, 10)}, {"3y", local_day(1987, 12, 11)}};

// A file of the tree, by its local date and time; each size a bit of its
// own, so that a sum names the files in it.
struct dated_file {
    const char *path;
    uint64_t size;
    local_day date;
    int hour, minute;
};
const dated_file dated_files[] = {{"c/next_year", 1, local_day(1991, 5, 1), 12, 0},
                                  {"c/today_at_midnight", 2, local_day(1990, 12, 10), 0, 0},
                                  {"c/yesterday_last_minute", 4, local_day(1990, 12, 9), 23, 59},
                                  {"c/a/last_month", 8, local_day(1990, 11, 1), 12, 0},
                                  {"c/a/summer", 16, local_day(1990, 7, 4), 12, 0},
                                  {"c/a/b/on_1y_ending_at_midnight", 32, local_day(1989, 12, 10), 0, 0},
                                  {"c/a/b/day_after_1y_ending", 64, local_day(1989, 12, 11), 12, 0},
                                  {"c/a/b/day_before_1y_ending", 128, local_day(1989, 12, 9), 23, 59},
                                  {"c/on_3y_ending", 256, local_day(1987, 12, 11), 12, 0},
                                  {"c/day_before_3y_ending", 512, local_day(1987, 12, 10), 12, 0},
                                  {"c/ancient", 1024, local_day(1975, 7, 4), 12, 0}};

// One line per edge, "1y 1920 4": its bytes and files as `figures` gives them.
std::string edge_lines(const std::function<std::pair<std::string, std::string>(int edge)> &figures)
{
    std::string text;
    for (int edge = 0; edge < 12; edge++) {
        std::pair<std::string, std::string> both = figures(edge);
        text += std::string(edge_endings[edge].name) + " " + both.first + " " + both.second + "\n";
    }
    return text;
}

// Each edge's series holds the files dated before its Ending date, as the
// test counts them from their dates and as the ages below the edge add up;
// a file on an Ending date, from its midnight on, is not older than it.
TEST(old_data_series, hold_what_is_dated_before_each_edge)
{
    std::string tree = make_temp_tree();
    for (const dated_file &file : dated_files)
        make_file(tree + "/" + file.path, file.size,
                  local_instant(scenario_zone, std::get<0>(file.date), std::get<1>(file.date), std::get<2>(file.date),
                                file.hour, file.minute));
    process_result run = run_process({ostrel_binary, "--metrics", tree + "/c"}, ostrel_environment(""), "");
    process_result lint = run_process({promtool, "check", "metrics"}, {}, run.output);
    remove_tree(tree);

    ASSERT_EQ(run.status, 0) << run.errors;
    std::map<std::string, double> series = series_of(run.output);
    std::string volume = "{drive=C,volume=" + tree + "/c,";
    auto figure = [&](const std::string &name, const std::string &label) {
        auto found = series.find(name + volume + label + "}");
        return found == series.end() ? std::string("none") : std::to_string((uint64_t)found->second);
    };
    std::string counted = edge_lines([](int edge) {
        uint64_t bytes = 0, files = 0;
        for (const dated_file &file : dated_files)
            if (file.date < edge_endings[edge].ending) {
                bytes += file.size;
                files++;
            }
        return std::make_pair(std::to_string(bytes), std::to_string(files));
    });
    EXPECT_EQ(edge_lines([&](int edge) {
                  std::string label = std::string("older_than=") + edge_endings[edge].name;
                  return std::make_pair(figure("ostrel_old_data_bytes", label), figure("ostrel_old_data_files", label));
              }),
              counted);
    EXPECT_EQ(edge_lines([&](int edge) {
                  uint64_t bytes = 0, files = 0;
                  for (int row = edge + 1; row < 13; row++) {
                      bytes += (uint64_t)series[std::string("ostrel_data_bytes") + volume + "age=" + ages[row] + "}"];
                      files += (uint64_t)series[std::string("ostrel_data_files") + volume + "age=" + ages[row] + "}"];
                  }
                  return std::make_pair(std::to_string(bytes), std::to_string(files));
              }),
              counted);
    EXPECT_EQ(lint.status, 0);
    EXPECT_EQ(lint.output + lint.errors, "");
}

// An age given adds its own sample to each series, by its own cutoff:
// between two rows, on one (365d is 1y's), and before 1980, where only a
// file's own date tells (the ancient file of 1975).
struct age_series_case {
    const char *name;
    const char *age;
    local_day cutoff;
};

class age_series : public ::testing::TestWithParam<age_series_case> {};

TEST_P(age_series, hold_what_is_dated_before_the_age)
{
    const age_series_case &c = GetParam();
    std::string tree = make_temp_tree();
    for (const dated_file &file : dated_files)
        make_file(tree + "/" + file.path, file.size,
                  local_instant(scenario_zone, std::get<0>(file.date), std::get<1>(file.date), std::get<2>(file.date),
                                file.hour, file.minute));
    process_result run = run_process({ostrel_binary, "--metrics", std::string("--older-than=") + c.age, tree + "/c"},
                                     ostrel_environment(""), "");
    process_result lint = run_process({promtool, "check", "metrics"}, {}, run.output);
    remove_tree(tree);

    ASSERT_EQ(run.status, 0) << run.errors;
    uint64_t bytes = 0, files = 0;
    for (const dated_file &file : dated_files)
        if (file.date < c.cutoff) {
            bytes += file.size;
            files++;
        }
    std::map<std::string, double> series = series_of(run.output);
    std::string labels = "{drive=C,volume=" + tree + "/c,older_than=" + c.age + "}";
    EXPECT_EQ(std::to_string((uint64_t)series["ostrel_old_data_bytes" + labels]) + " " +
                  std::to_string((uint64_t)series["ostrel_old_data_files" + labels]),
              std::to_string(bytes) + " " + std::to_string(files));
    EXPECT_EQ(lint.output + lint.errors, "");
}

INSTANTIATE_TEST_SUITE_P(ages, age_series,
                         ::testing::Values(age_series_case{"two_days", "2d", local_day(1990, 12, 8)},
                                           age_series_case{"between_3m_and_2q", "100d", local_day(1990, 9, 1)},
                                           age_series_case{"on_the_1y_row", "365d", local_day(1989, 12, 10)},
                                           age_series_case{"fifteen_years", "15y", local_day(1975, 12, 14)},
                                           age_series_case{"sixteen_years", "16y", local_day(1974, 12, 14)}),
                         case_name());

// ---- --output: FILE replaced in one rename, or left as it was

// Each document goes into FILE as it would to standard output; nothing
// else is left beside it, and FILE has the mode a new file gets.
struct written_case {
    const char *name;
    std::vector<std::string> options;
};


using output_written = temp_tree_test<written_case>;

TEST_P(output_written, holds_what_standard_output_would)
{
    const written_case &c = GetParam();
    make_file(tree + "/c/a/f", 3000, test_clock());
    make_directory(tree + "/out");
    std::ofstream(tree + "/out/report") << "the old report\n";
    std::vector<std::string> to_file = {ostrel_binary, "--output=" + tree + "/out/report"},
                             to_output = {ostrel_binary};
    for (const std::string &option : c.options) {
        to_file.push_back(option);
        to_output.push_back(option);
    }
    to_file.push_back(tree + "/c");
    to_output.push_back(tree + "/c");
    process_result written = run_process(to_file, ostrel_environment(""), "");
    process_result shown = run_process(to_output, ostrel_environment(""), "");

    EXPECT_EQ(written.status, 0);
    EXPECT_EQ(written.output, "");
    EXPECT_EQ(written.errors, "");
    EXPECT_EQ(with_duration_masked(file_bytes(tree + "/out/report")), with_duration_masked(shown.output));
    EXPECT_EQ(names_in(tree + "/out"), std::vector<std::string>{"report"});
    mode_t mask = umask(0);
    umask(mask);
    struct stat status;
    ASSERT_EQ(stat((tree + "/out/report").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
}

INSTANTIATE_TEST_SUITE_P(documents, output_written,
                         ::testing::Values(written_case{"metrics", {"--metrics"}}, written_case{"json", {"--json"}},
                                           written_case{"rows", {"--rows"}},
                                           written_case{"json_with_a_listing", {"--json", "--older-than", "1d"}}),
                         case_name());

// A run that fails leaves FILE as it was and nothing beside it: the
// temporary file it made is gone too, whatever ended the run.
struct kept_case {
    const char *name;
    std::string output;  // below the tree, where "out" holds "report"
    std::string drives;  // OSTREL_DRIVES, no directory named when given
    std::string errors;  // "{}" the tree
};


using output_kept = temp_tree_test<kept_case>;

TEST_P(output_kept, when_the_run_fails)
{
    const kept_case &c = GetParam();
    make_file(tree + "/c/f", 3000, test_clock());
    make_file(tree + "/out/report/inside", 1, test_clock());
    std::ofstream(tree + "/out/old.prom") << "the old figures\n";
    std::vector<std::string> command = {ostrel_binary, "--metrics", "--output=" + tree + "/" + c.output};
    if (c.drives.empty())
        command.push_back(tree + "/c");
    process_result run = run_process(command, ostrel_environment(c.drives), "c\x1b");

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, with_tree(c.errors, tree));
    EXPECT_EQ(names_in(tree + "/out"), (std::vector<std::string>{"old.prom", "report"}));
    EXPECT_EQ(file_bytes(tree + "/out/old.prom"), "the old figures\n");
    EXPECT_EQ(names_in(tree + "/out/report"), std::vector<std::string>{"inside"});
}

INSTANTIATE_TEST_SUITE_P(
    failures, output_kept,
    ::testing::Values(
        kept_case{"file_is_a_directory", "out/report", "",
                  "ostrel: cannot write '{}/out/report': Is a directory\n"},
        kept_case{"directory_not_there", "none/old.prom", "",
                  "ostrel: cannot write '{}/none/old.prom': No such file or directory\n"},
        kept_case{"drive_setting_refused_after_the_file_was_made", "out/old.prom", "C/tmp",
                  "ostrel: OSTREL_DRIVES: \"C/tmp\" is not LETTER=DIRECTORY\n"
                  "ostrel: try 'ostrel --help' for more information\n"}),
    case_name());

}  // namespace
