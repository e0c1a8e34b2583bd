// pipe_run_test.cpp: whole runs of build/ostrel on real trees, keys piped in and the 25 rows read back, and the clock a run is dated by.
#include "tests/linux/temp_tree_test.h"
#include "tests/support/case_name.h"
#include "tests/support/ostrel_run.h"
#include "tests/support/trees.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <time.h>

#include <map>

namespace {

using ::operator<<;  // a row shows as its name

using pipe_run = temp_tree_test<survey_scenario>;

// With nobody at the screen, what the screen says of a drive that is no
// drive is said on standard error too; "{}" is the scenario's directory.
std::string not_valid(char letter)
{
    return std::string("ostrel: drive ") + letter + " is not valid: no such drive (ostrel --drives lists them)\n";
}

const std::map<std::string, std::string> said_of_drives = {
    {"letter_not_named_is_not_a_drive", not_valid('D')},
    {"directory_that_does_not_exist_is_not_a_drive",
     "ostrel: OSTREL_DRIVES: no drive D: '{}/gone': No such file or directory\n" + not_valid('D')},
    {"c_not_in_the_table_is_not_a_drive", not_valid('C')},
    {"c_naming_a_file_is_not_a_drive",
     "ostrel: OSTREL_DRIVES: no drive C: '{}/c/COMMAND.COM': Not a directory\n" + not_valid('C')},
    {"extended_key_at_the_pause_is_one_key", not_valid('Q')},
};

// The shared scenarios, on real trees: "c" and "d" are directories of the test's own.
TEST_P(pipe_run, report)
{
    const survey_scenario &c = GetParam();
    make_directory(tree + "/c");
    make_directory(tree + "/d");
    for (const tree_file &file : c.files)
        make_file(tree + "/" + file.path, file.size, local_noon(file.year, file.month, file.day));

    // By default with the read-ahead's threads, and with none; and into a
    // pipe that a parent made non-blocking, full when the report comes, so
    // that writing it meets EAGAIN.
    struct way {
        const char *name;
        std::vector<std::string> settings;
        bool full_pipe;
    };
    for (const way &how : {way{"threads", {}, false}, way{"no threads", {"OSTREL_THREADS=1"}, false},
                           way{"full non-blocking pipe", {}, true}}) {
        process_setup setup;
        setup.output_full_pipe = how.full_pipe;
        process_result run = run_process(
            {ostrel_binary}, ostrel_environment(with_tree(c.drives, tree), how.settings), c.keys, setup);
        EXPECT_EQ(run.output, joined(expected_report(c))) << how.name;
        EXPECT_EQ(run.status, 0) << how.name;
        EXPECT_EQ(run.errors, said_of_drives.count(c.name) ? with_tree(said_of_drives.at(c.name), tree) : "")
            << how.name;
    }
}

INSTANTIATE_TEST_SUITE_P(scenarios, pipe_run, ::testing::ValuesIn(survey_scenarios),
                         case_name());

struct fatal_case {
    const char *name;
    const char *input_file;   // standard input opened from this path, or "" for the keys
    const char *output_file;  // standard output into this file, or "" to read it back
    bool keys_from_a_terminal;
    const char *errors;
};

class fatal_run : public ::testing::TestWithParam<fatal_case> {};

// The report is written when the run ends. A report that cannot be written,
// or keys that cannot be read, end the run at once: said once on standard
// error, exit 1, a terminal's modes put back and no report written, so a
// run that broke off never passes for a whole one.
TEST_P(fatal_run, is_said_once_and_exits_1_without_a_report)
{
    const fatal_case &c = GetParam();
    process_setup setup;
    setup.input_file = c.input_file;
    setup.output_file = c.output_file;
    if (c.keys_from_a_terminal)
        on_a_report_terminal(setup);
    process_result run = run_process({ostrel_binary}, ostrel_environment("C=/tmp"), "\x1b", setup);
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.modes_kept);
    if (!*c.output_file) {
        EXPECT_EQ(run.output, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    failures, fatal_run,
    ::testing::Values(
        fatal_case{"failed_write", "", "/dev/full", false, "ostrel: write error: No space left on device\n"},
        fatal_case{"failed_write_puts_the_terminal_modes_back", "", "/dev/full", true,
                   "ostrel: write error: No space left on device\n"},
        // A read that fails is no end of the keys, which would end the run as ESC does.
        fatal_case{"keys_from_a_directory", "/tmp", "", false, "ostrel: cannot read keys: Is a directory\n"}),
    case_name());

// A terminal that cannot place the cursor (TERM=dumb: Emacs shell buffers,
// some CI consoles) gets the report as text at the end; keys still come
// from it, escape sequences and all.
TEST(dumb_terminal, gets_the_report_as_text_and_its_keys_are_read)
{
    std::string tree = make_temp_tree();
    make_file(tree + "/c/file", 20000, test_clock());
    std::vector<std::string> environment = ostrel_environment("C=" + tree + "/c", {"TERM=dumb"});
    process_setup setup;
    on_a_report_terminal(setup);
    process_result run = run_process({ostrel_binary}, environment, "c\x1b[Ac", setup);
    remove_tree(tree);

    std::vector<std::string> expected = report_1990();
    set_figures(expected, {{0, "      0.020"}}, "      0.020");
    report_line(expected, volumes_row) = "Volumes scanned:  C";
    EXPECT_EQ(run.output, joined(expected));
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.modes_kept);
}

struct setting_case {
    const char *name;
    const char *drives;
    std::string message;  // the line before the way to the help
};

const std::string help_hint = "ostrel: try 'ostrel --help' for more information\n";

class bad_drive_setting : public ::testing::TestWithParam<setting_case> {};

// A setting that cannot be read is a fatal start-up error: said, exit 1, nothing drawn.
TEST_P(bad_drive_setting, is_refused_before_anything_is_drawn)
{
    const setting_case &c = GetParam();
    process_result run = run_ostrel(c.drives, "c\x1b");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, c.message + "\n" + help_hint);
}

INSTANTIATE_TEST_SUITE_P(
    settings, bad_drive_setting,
    ::testing::Values(
        setting_case{"no_equals_sign", "C/tmp",
                     "ostrel: OSTREL_DRIVES: \"C/tmp\" is not LETTER=DIRECTORY"},
        setting_case{"not_a_letter", "C=/tmp:3=/usr",
                     "ostrel: OSTREL_DRIVES: \"3=/usr\" is not LETTER=DIRECTORY"},
        setting_case{"no_directory", "C=", "ostrel: OSTREL_DRIVES: \"C=\" names no directory"},
        setting_case{"letter_twice", "C=/tmp:c=/usr",
                     "ostrel: OSTREL_DRIVES: \"c=/usr\" names a letter twice"},
        setting_case{"empty_item", "C=/tmp::D=/usr",
                     "ostrel: OSTREL_DRIVES: \"\" is not LETTER=DIRECTORY"},
        setting_case{"no_valid_drive", "C=/nonexistent-ostrel-drive:D=/etc/passwd",
                     "ostrel: OSTREL_DRIVES: no drive C: '/nonexistent-ostrel-drive': No such file or directory\n"
                     "ostrel: OSTREL_DRIVES: no drive D: '/etc/passwd': Not a directory\n"
                     "ostrel: OSTREL_DRIVES: \"C=/nonexistent-ostrel-drive:D=/etc/passwd\" names no directory "
                     "that is there"},
        setting_case{"escape_in_an_item", "C=/tmp:\x1b]0;x\x07",
                     "ostrel: OSTREL_DRIVES: \"?]0;x?\" is not LETTER=DIRECTORY"},
        setting_case{"escape_in_a_whole_setting", "C=/nonexistent-\x1b[2J",
                     "ostrel: OSTREL_DRIVES: no drive C: '/nonexistent-?[2J': No such file or directory\n"
                     "ostrel: OSTREL_DRIVES: \"C=/nonexistent-?[2J\" names no directory that is there"}),
    case_name());

// What a run with piped keys leaves unseen is said on standard error: a
// drive of the setting whose directory is not there, a letter typed that is
// no drive (nobody reads the screen's "not valid"). The report is as ever;
// an empty setting is unset, as Linux programs take an empty variable.
struct said_case {
    const char *name;
    std::string drives;
    std::vector<std::string> arguments;
    const char *keys;
    std::string first_line;  // of the output
    std::string errors;
};


class said_on_errors : public ::testing::TestWithParam<said_case> {};

TEST_P(said_on_errors, and_the_run_goes_on)
{
    const said_case &c = GetParam();
    process_result run = run_ostrel_with(c.arguments, ostrel_environment(c.drives), c.keys);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output.substr(0, run.output.find('\n')), c.first_line);
    EXPECT_EQ(run.errors, c.errors);
}

const std::string report_start = "Ostrel, version 1.0    How much data of each age your drives hold.";
const std::string no_drive_q = "ostrel: drive Q is not valid: no such drive (ostrel --drives lists them)\n";

INSTANTIATE_TEST_SUITE_P(
    runs, said_on_errors,
    ::testing::Values(
        said_case{"empty_setting_is_unset", "", {"--drives"}, "", "C: /", ""},
        said_case{"directory_not_there", "C=/nonexistent-ostrel-drive:D=/etc", {"--drives"}, "", "D: /etc",
                  "ostrel: OSTREL_DRIVES: no drive C: '/nonexistent-ostrel-drive': No such file or directory\n"},
        said_case{"letter_of_no_drive", "C=/etc/ssl/certs", {}, "q\x1b", report_start, no_drive_q},
        said_case{"letter_of_no_drive_then_one", "C=/etc/ssl/certs", {"--json"}, "q c\x1b", "{", no_drive_q},
        said_case{"letter_whose_directory_is_not_there", "C=/nonexistent-ostrel-drive:D=/etc/ssl/certs", {}, "c",
                  report_start,
                  "ostrel: OSTREL_DRIVES: no drive C: '/nonexistent-ostrel-drive': No such file or directory\n"
                  "ostrel: drive C is not valid: no such drive (ostrel --drives lists them)\n"}),
    case_name());

}  // namespace

namespace {

// Memory running out, wherever it was taken, ends the walk the same way:
// the message on row 25 (left there when the piped keys end at its pause,
// whether the pause read the end or the last key), exit status 2, and the
// drive named on standard error. OSTREL_MEMORY_BLOCKS is the test hook that
// makes memory run out after that many blocks; a small `ulimit -s` leaves
// the walk's stack too short for the tree; OSTREL_EXCLUDE_MEMORY=0 leaves
// the matching of a long path against an exclusion none.
struct memory_case {
    const char *name;
    void (*build)(const std::string &drive);
    int stack_kilobytes;  // the run's stack limit (ulimit -s); 0 for the usual one
    const char *blocks;  // OSTREL_MEMORY_BLOCKS
    const char *keys = "c";
    std::vector<std::string> options = {};
    std::vector<std::string> settings = {};
};

using memory_run = temp_tree_test<memory_case>;

TEST_P(memory_run, ends_the_walk_with_the_message)
{
    const memory_case &c = GetParam();
    c.build(tree + "/c");
    process_setup setup;
    setup.stack_kilobytes = c.stack_kilobytes;
    std::vector<std::string> settings = c.settings;
    settings.push_back(std::string("OSTREL_MEMORY_BLOCKS=") + c.blocks);
    process_result run = run_ostrel_with(c.options, ostrel_environment("C=" + tree + "/c", settings), c.keys, false,
                                         setup);

    std::vector<std::string> expected = report_1990();
    set_figures(expected, {}, "      0.000");  // nothing was counted before memory ran out
    report_line(expected, volumes_row) = "Volumes scanned:  C";
    report_line(expected, message_row) = "Drive C could not be surveyed completely: out of memory, press any key.";
    EXPECT_EQ(run.output, joined(expected));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.errors, "ostrel: '" + tree + "/c' could not be surveyed completely for lack of memory\n");
}

// The walk's path and the root's record, then nothing: the walk stops at
// the root's first subdirectory.
void subdirectory_past_the_blocks(const std::string &drive)
{
    make_file(drive + "/a/f", 1000, local_noon(1990, 12, 10));
}

// The set of hard links met is memory the walk takes too: its first block
// is the third, after the walk's path and the root's record.
void hard_link_past_the_blocks(const std::string &drive)
{
    make_file(drive + "/x", 1000, local_noon(1990, 12, 10));
    link((drive + "/x").c_str(), (drive + "/y").c_str());
}

// Files of no size: the figures are the same however deep the stack let
// the walk go.
void chain_deeper_than_the_stack(const std::string &drive)
{
    make_deep_chain(drive, "a", 20000, "f", 0, local_noon(1990, 12, 10));
}

// A file the exclusion matches, at the foot of five directories of empty
// files: its path below the drive's directory is longer than the matching
// holds without memory of its own, and its bytes show if it was counted.
void exclusion_past_the_memory(const std::string &drive)
{
    std::string path = drive;
    for (char letter : {'a', 'b', 'c', 'd', 'e'}) {
        path += "/" + std::string(250, letter);
        make_file(path + "/empty", 0, local_noon(1990, 12, 10));
    }
    make_file(path + "/x", 1000000, local_noon(1990, 12, 10));
}

INSTANTIATE_TEST_SUITE_P(
    walks, memory_run,
    ::testing::Values(memory_case{"no_block_at_all", subdirectory_past_the_blocks, 0, "0"},
                      memory_case{"subdirectory_past_the_blocks", subdirectory_past_the_blocks, 0, "2"},
                      memory_case{"hard_link_set_past_the_blocks", hard_link_past_the_blocks, 0, "2"},
                      memory_case{"chain_deeper_than_the_stack", chain_deeper_than_the_stack, 32, ""},
                      memory_case{"last_key_read_at_the_pause", subdirectory_past_the_blocks, 0, "2", "c\x1b"},
                      memory_case{"exclusion_matched_without_memory_by_the_search", exclusion_past_the_memory, 0, "",
                                  "c", {"--exclude=*/x"}, {"OSTREL_EXCLUDE_MEMORY=0", "OSTREL_THREADS=1"}},
                      memory_case{"exclusion_matched_without_memory_by_the_workers", exclusion_past_the_memory, 0,
                                  "", "c", {"--exclude=*/x"}, {"OSTREL_EXCLUDE_MEMORY=0", "OSTREL_THREADS=8"}}),
    case_name());

}  // namespace

namespace {

// OSTREL_CLOCK stands in for the clock when it holds a whole number of
// seconds; anything else leaves the real clock, as when it is unset. The
// JSON's time shows which: in UTC, to the second.
struct clock_case {
    const char *name;
    const char *setting;
    const char *time;  // "" for the real clock's
};

using clock_setting = temp_tree_test<clock_case>;

TEST_P(clock_setting, dates_the_run_or_leaves_the_real_clock)
{
    const clock_case &c = GetParam();
    int64_t before = (int64_t)time(0);
    process_result run = run_process({ostrel_binary, "--json", tree},
                                     {"OSTREL_DRIVES=", "TZ=UTC0", std::string("OSTREL_CLOCK=") + c.setting}, "");
    int64_t after = (int64_t)time(0);

    EXPECT_EQ(run.status, 0);
    nlohmann::json report = nlohmann::json::parse(run.output, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << run.output;
    std::string text = report["time"].get<std::string>();
    if (*c.time) {
        EXPECT_EQ(text, c.time);
        return;
    }
    struct tm utc = {};
    const char *end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S+00:00", &utc);
    ASSERT_TRUE(end && !*end) << text;
    int64_t seconds = (int64_t)timegm(&utc);
    EXPECT_TRUE(seconds >= before && seconds <= after) << text << " is not the time of the run";
}

INSTANTIATE_TEST_SUITE_P(
    settings, clock_setting,
    ::testing::Values(clock_case{"seconds_since_1970", "660830400", "1990-12-10T12:00:00+00:00"},
                      clock_case{"past_64_bits", "9223372036854775808", ""},
                      clock_case{"a_bare_minus", "-", ""},
                      clock_case{"empty", "", ""}),
    case_name());

}  // namespace
