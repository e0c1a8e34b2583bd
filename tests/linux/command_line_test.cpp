// command_line_test.cpp: build/ostrel's options, directories and refusals, what it says it left unread, and its JSON read back.
#include "tests/linux/json_paths.h"
#include "tests/linux/temp_tree_test.h"
#include "tests/support/case_name.h"
#include "tests/support/ostrel_run.h"
#include "tests/support/trees.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

namespace {

using ::operator<<;  // a row shows as its name

// What the JSON lists of the directories left unread, as documented.
const size_t json_unread_most = 10000;

// A refusal is one line, then the way to the help, each within 80 columns.
const char *const hint = "\nostrel: try 'ostrel --help' for more information\n";

// Gives the whole of standard error for a refused age: the line quoting `age` as it was typed,
// then `hint`, whose leading newline ends that line. An empty age therefore shows as a pair of
// quotes with nothing between them. The limit of 100 years is tried from both units, as 101y and
// as 36501d, one day past 100 times 365.
std::string refused_age(const std::string &age)
{
    return "ostrel: --older-than: \"" + age + "\" is no age such as 2w, 1y or 400d, to 100 years" + hint;
}

// One run of the program and all that it must answer. `with_tree` fills in "{}" in the arguments
// and settings before the run, and in the expected output and errors before they are compared, so
// a row can name files although the tree's path differs from run to run. The two flags come last
// with defaults, so most rows leave them out; a row that sets `in_the_tree` must spell out
// `output_starts` before it.
struct option_case {
    const char *name;
    std::vector<std::string> arguments;  // "{}" is the test's tree, which holds the directories c and d
    std::vector<std::string> settings;
    int status;
    // A refusal expects this to be empty, which holds the program to writing nothing on standard
    // output before it gives up.
    std::string output;  // exact; with `output_starts`, its first line
    std::string errors;
    bool output_starts = false;
    bool in_the_tree = false;  // run in the tree, which also holds a directory named "-"
};

using command_line = temp_tree_test<option_case>;

// Keys on standard input are never read when directories are named; a
// refusal draws nothing; every line ends in LF alone and fits 80 columns
// (the tree's path counted as the two characters of its "{}").
TEST_P(command_line, answers_as_a_linux_program_does)
{
    const option_case &c = GetParam();
    // This one file makes the figures of report_of_c_and_d: its 20000 bytes show as 0.020, in
    // millions of bytes. Change the size or the date and each row that expects that report fails.
    make_file(tree + "/c/file", 20000, test_clock());
    // Holds no file, so as a second drive it adds a letter to the report and nothing to its
    // figures.
    make_directory(tree + "/d");
    make_directory(tree + "/-");
    std::vector<std::string> command = {ostrel_binary};
    for (const std::string &argument : c.arguments)
        command.push_back(with_tree(argument, tree));
    std::vector<std::string> settings;
    for (const std::string &setting : c.settings)
        settings.push_back(with_tree(setting, tree));
    // The working directory is changed just for a row that asks for it, since "-" by itself is a
    // relative name and must find the directory made above. The other rows name their directories
    // by full path.
    process_setup setup;
    if (c.in_the_tree)
        setup.directory = tree;
    // The setting offers the whole tree as drive D, and the keys would choose it and then leave. A
    // run that read them in spite of named directories would report D alone instead of "C,D", so
    // the exact comparison below would catch it.
    process_result run = run_process(command, ostrel_environment("D=" + tree, settings),
                                     "d\x1b", setup);

    EXPECT_EQ(run.status, c.status);
    if (c.output_starts) {
        // Takes the first line with its newline. If the output has no newline, find gives npos,
        // adding 1 wraps to 0, and the empty string that results cannot equal the expected line.
        EXPECT_EQ(run.output.substr(0, run.output.find('\n') + 1), with_tree(c.output, tree));
    } else {
        EXPECT_EQ(run.output, with_tree(c.output, tree));
    }
    // Errors are compared whole even where just the first line of the output is, so a stray
    // warning beside a good report fails the row.
    EXPECT_EQ(run.errors, with_tree(c.errors, tree));
    for (const std::string &text : {run.output, run.errors}) {
        EXPECT_EQ(text.find('\r'), std::string::npos);
        for (const std::string &line : lines_of(text)) {
            size_t at = line.find(tree);
            // A line of 95 characters that holds a tree path of 20 counts as 95 - 20 + 2 = 77 and
            // passes. Without this the result would hang on how long a temporary path the system
            // gives. Only the first mention of the tree in a line is shortened this way.
            EXPECT_LE(at == std::string::npos ? line.size() : line.size() - tree.size() + 2, 80u) << line;
        }
    }
}

// The text report expected when c and d are surveyed as the first two directories: report_1990
// supplies the rows, and only the figure of row 0, the total and the line of volumes are changed.
// Named directories take letters from C on in the order given, hence "C,D". Each row gets its
// newline here, so a caller can append the heading of a listing directly.
std::string report_of_c_and_d(void)
{
    std::vector<std::string> report = report_1990();
    // The figures are padded to the 11 characters of their column, since the report is compared
    // character by character.
    set_figures(report, {{0, "      0.020"}}, "      0.020");
    report_line(report, volumes_row) = "Volumes scanned:  C,D";
    std::string text;
    for (const std::string &row : report)
        text += row + "\n";
    return text;
}

// Names the same directory `count` times, so the rows built from it depend on the number of
// operands and not on what they hold. Repeats are accepted, each taking a letter of its own: 24 of
// them use up C to Z, and a 25th is refused. `count` must not be negative, as it is converted to
// size_t.
std::vector<std::string> many_directories(int count)
{
    return std::vector<std::string>((size_t)count, "{}/d");
}

// Status 0 goes with output and no errors, status 1 with a refusal and no output. The refusals
// wrap their text in std::string because two C strings cannot be joined with +. Where a listing of
// 1d is expected, its heading stands alone, since the one file is dated test_clock() and is too
// new to be listed. The scans {}/new and {}/old do not exist: those rows expect the conflict of
// options to be reported, not a missing file.
INSTANTIATE_TEST_SUITE_P(
    options, command_line,
    ::testing::Values(
        option_case{"help", {"--help"}, {}, 0, "Usage: ostrel [OPTION]... [DIRECTORY]...\n", "", true},
        option_case{"help_after_a_directory", {"{}/c", "--help"}, {}, 0, "Usage: ostrel [OPTION]... [DIRECTORY]...\n",
                    "", true},
        option_case{"version", {"--version"}, {}, 0, "ostrel 1.0\n", ""},
        // As the other Linux programs take options: short forms, a value
        // after a blank, a unique abbreviation.
        option_case{"short_help", {"-h"}, {}, 0, "Usage: ostrel [OPTION]... [DIRECTORY]...\n", "", true},
        option_case{"short_version", {"-V"}, {}, 0, "ostrel 1.0\n", ""},
        option_case{"abbreviated_option", {"--vers"}, {}, 0, "ostrel 1.0\n", ""},
        option_case{"abbreviated_option_with_its_value", {"--older", "1d", "{}/c", "{}/d"}, {}, 0,
                    report_of_c_and_d() + "Older than 1d (last written before 1990-12-10):\n", ""},
        option_case{"one_file_system_as_always", {"-x", "{}/c", "--one-file-system", "{}/d"}, {}, 0,
                    report_of_c_and_d(), ""},
        // An abbreviation of more than one is refused naming them, in the
        // order of the options table, as du names them; an exact name is no
        // abbreviation, though it begins another.
        option_case{"ambiguous_abbreviation", {"--ex=a", "{}/c"}, {}, 1, "",
                    std::string("ostrel: option '--ex' is ambiguous; possibilities: '--exclude-from' '--exclude'") +
                        hint},
        option_case{"ambiguous_abbreviation_of_values", {"--t=1", "{}/c"}, {}, 1, "",
                    std::string("ostrel: option '--t' is ambiguous; possibilities: '--top' '--time'") + hint},
        option_case{"ambiguous_abbreviation_of_flags", {"--d", "{}/c"}, {}, 1, "",
                    std::string("ostrel: option '--d' is ambiguous; possibilities: '--drives' '--disk-usage'") + hint},
        option_case{"ambiguous_abbreviation_of_help", {"--h"}, {}, 1, "",
                    std::string("ostrel: option '--h' is ambiguous; possibilities: '--human-readable' '--help'") +
                        hint},
        option_case{"exact_name_that_begins_another", {"--exclude=x", "{}/c", "{}/d"}, {}, 0, report_of_c_and_d(),
                    ""},
        option_case{"abbreviation_that_one_name_begins_with", {"--older-than=1d", "--to=1", "{}/c", "{}/d"}, {}, 0,
                    report_of_c_and_d() + "Older than 1d (last written before 1990-12-10):\n", ""},
        option_case{"option_without_a_name", {"--=x", "{}/c"}, {}, 1, "",
                    std::string("ostrel: unrecognized option '--=x'") + hint},
        option_case{"value_given_to_a_flag", {"--json=yes", "{}/c"}, {}, 1, "",
                    std::string("ostrel: option '--json' takes no value") + hint},
        option_case{"unknown_letter_among_known_ones", {"-xq", "{}/c"}, {}, 1, "",
                    std::string("ostrel: unrecognized option '-q'") + hint},
        option_case{"output_without_a_document", {"--output={}/out", "{}/c"}, {}, 1, "",
                    std::string("ostrel: --output is for --json, --rows, --metrics or --files") + hint},
        // An empty FILE saves nothing, as an empty setting is unset; and
        // the option is then not given, so --from goes with it.
        option_case{"save_of_no_file", {"--save=", "{}/c", "{}/d"}, {}, 0, report_of_c_and_d(), ""},
        option_case{"from_with_rows", {"--from={}/new", "--compare={}/old", "--rows"}, {}, 1, "",
                    std::string("ostrel: --from and --rows do not go together") + hint},
        option_case{"from_with_metrics", {"--from={}/new", "--compare={}/old", "--metrics"}, {}, 1, "",
                    std::string("ostrel: --from and --metrics do not go together") + hint},
        option_case{"metrics_with_json", {"--metrics", "--json", "{}/c"}, {}, 1, "",
                    std::string("ostrel: --metrics and --json do not go together") + hint},
        option_case{"output_missing", {"--metrics", "{}/c", "--output"}, {}, 1, "",
                    std::string("ostrel: option '--output' needs a value") + hint},
        option_case{"directories_are_the_drives_and_no_key_is_read", {"{}/c", "{}/d"}, {}, 0, report_of_c_and_d(),
                    ""},
        option_case{"directories_after_a_double_dash", {"--", "{}/c", "{}/d"}, {}, 0, report_of_c_and_d(), ""},
        option_case{"drive_table_of_the_setting", {"--drives"}, {}, 0, "D: {}\n", ""},
        option_case{"drive_table_of_the_directories", {"--drives", "{}/c", "{}/d/"}, {}, 0, "C: {}/c\nD: {}/d\n",
                    ""},
        // A lone dash is no option but a name, as in the other Linux programs that take directories.
        option_case{"a_lone_dash_is_a_directory", {"--drives", "-"}, {}, 0, "C: {}/-\n", "", false, true},
        option_case{"twenty_four_directories", many_directories(24), {}, 0,
                    "Ostrel, version 1.0    How much data of each age your drives hold.\n", "", true},
        option_case{"unknown_option", {"--bogus"}, {}, 1, "", std::string("ostrel: unrecognized option '--bogus'") + hint},
        option_case{"unknown_short_option", {"{}/c", "-q"}, {}, 1, "",
                    std::string("ostrel: unrecognized option '-q'") + hint},
        option_case{"missing_directory", {"{}/c", "{}/none"}, {}, 1, "",
                    std::string("ostrel: cannot survey '{}/none': No such file or directory") + hint},
        option_case{"file_for_a_directory", {"{}/c/file"}, {}, 1, "",
                    std::string("ostrel: cannot survey '{}/c/file': Not a directory") + hint},
        option_case{"twenty_five_directories", many_directories(25), {}, 1, "",
                    std::string("ostrel: 25 directories named; at most 24 can be drives") + hint},
        option_case{"json_with_drives", {"--json", "--drives"}, {}, 1, "",
                    std::string("ostrel: --json and --drives do not go together") + hint},
        option_case{"threads_64", {"{}/c", "{}/d"}, {"OSTREL_THREADS=64"}, 0, report_of_c_and_d(), ""},
        option_case{"threads_not_a_number", {"{}/c"}, {"OSTREL_THREADS=abc"}, 1, "",
                    std::string("ostrel: OSTREL_THREADS: \"abc\" is not a count from 1 to 64") + hint},
        option_case{"threads_0", {}, {"OSTREL_THREADS=0"}, 1, "",
                    std::string("ostrel: OSTREL_THREADS: \"0\" is not a count from 1 to 64") + hint},
        option_case{"threads_past_the_most", {}, {"OSTREL_THREADS=65"}, 1, "",
                    std::string("ostrel: OSTREL_THREADS: \"65\" is not a count from 1 to 64") + hint},
        option_case{"threads_signed", {}, {"OSTREL_THREADS=+4"}, 1, "",
                    std::string("ostrel: OSTREL_THREADS: \"+4\" is not a count from 1 to 64") + hint},
        // Empty is unset, as Linux programs take an empty variable.
        option_case{"threads_empty", {"{}/c", "{}/d"}, {"OSTREL_THREADS="}, 0, report_of_c_and_d(), ""},
        option_case{"unknown_edge", {"--older-than=5x", "{}/c"}, {}, 1, "", refused_age("5x")},
        option_case{"age_past_100_years", {"--older-than=101y", "{}/c"}, {}, 1, "", refused_age("101y")},
        option_case{"age_past_36500_days", {"--older-than=36501d", "{}/c"}, {}, 1, "", refused_age("36501d")},
        option_case{"age_of_0", {"--older-than=0d", "{}/c"}, {}, 1, "", refused_age("0d")},
        option_case{"age_signed", {"--older-than=-5d", "{}/c"}, {}, 1, "", refused_age("-5d")},
        option_case{"age_fraction", {"--older-than=1.5y", "{}/c"}, {}, 1, "", refused_age("1.5y")},
        option_case{"age_unit_twice", {"--older-than=5yy", "{}/c"}, {}, 1, "", refused_age("5yy")},
        option_case{"age_without_count", {"--older-than=y", "{}/c"}, {}, 1, "", refused_age("y")},
        option_case{"age_overflowing", {"--older-than=99999999d", "{}/c"}, {}, 1, "", refused_age("99999999d")},
        option_case{"edge_missing", {"{}/c", "--older-than"}, {}, 1, "",
                    std::string("ostrel: option '--older-than' needs a value") + hint},
        option_case{"edge_empty", {"--older-than=", "{}/c"}, {}, 1, "", refused_age("")},
        option_case{"top_0", {"--older-than=1y", "--top=0", "{}/c"}, {}, 1, "",
                    std::string("ostrel: --top: \"0\" is not a count of 1 or more") + hint},
        option_case{"top_signed", {"--older-than=1y", "--top", "+5", "{}/c"}, {}, 1, "",
                    std::string("ostrel: --top: \"+5\" is not a count of 1 or more") + hint},
        // A count past what memory could ever list, or past 2^64, is as
        // good as no limit.
        option_case{"top_past_a_billion", {"--older-than=1d", "--top=1000000001", "{}/c", "{}/d"}, {}, 0,
                    report_of_c_and_d() + "Older than 1d (last written before 1990-12-10):\n", ""},
        option_case{"depth_past_two_to_the_64", {"--older-than=1d", "--max-depth=99999999999999999999999", "{}/c", "{}/d"},
                    {}, 0, report_of_c_and_d() + "Older than 1d (last written before 1990-12-10):\n", ""},
        option_case{"depth_not_a_number", {"--rows", "--max-depth=-1", "{}/c"}, {}, 1, "",
                    std::string("ostrel: --max-depth: \"-1\" is not a count of levels, 0 or more") + hint},
        option_case{"unknown_time", {"--time=birth", "{}/c"}, {}, 1, "",
                    std::string("ostrel: --time: \"birth\" names no time of a file (mtime, atime or ctime)") + hint},
        option_case{"top_without_a_listing", {"--top=5", "{}/c"}, {}, 1, "",
                    std::string("ostrel: --top is for --older-than or --compare") + hint},
        option_case{"depth_without_a_listing", {"--max-depth=2", "{}/c"}, {}, 1, "",
                    std::string("ostrel: --max-depth is for --older-than, --rows or --compare") + hint},
        option_case{"browse_without_a_terminal", {"--browse", "{}/c"}, {}, 1, "",
                    std::string("ostrel: --browse needs a terminal (not TERM=dumb) on standard output") + hint},
        option_case{"browse_with_json", {"--browse", "--json", "{}/c"}, {}, 1, "",
                    std::string("ostrel: --browse and --json do not go together") + hint},
        option_case{"saved_scan_with_a_directory", {"--from={}/new", "--compare={}/old", "{}/c"}, {}, 1, "",
                    std::string("ostrel: --from reads a saved scan: no DIRECTORY is surveyed with it") + hint},
        option_case{"compare_without_a_scan", {"--compare={}/old", "{}/c"}, {}, 1, "",
                    std::string("ostrel: --compare is for --browse or --from") + hint},
        // --human-readable is the text listing's: the documents keep exact bytes.
        option_case{"human_readable_without_a_listing", {"--human-readable", "{}/c"}, {}, 1, "",
                    std::string("ostrel: --human-readable is for --older-than") + hint},
        option_case{"human_readable_with_json", {"--json", "--older-than=1y", "--human-readable", "{}/c"}, {}, 1, "",
                    std::string("ostrel: --human-readable and --json do not go together") + hint},
        option_case{"human_readable_with_rows", {"--rows", "--human-readable", "{}/c"}, {}, 1, "",
                    std::string("ostrel: --human-readable and --rows do not go together") + hint},
        option_case{"human_readable_with_metrics", {"--metrics", "--human-readable", "{}/c"}, {}, 1, "",
                    std::string("ostrel: --human-readable and --metrics do not go together") + hint},
        option_case{"human_readable_with_browse", {"--browse", "--older-than=1y", "--human-readable", "{}/c"}, {}, 1,
                    "", std::string("ostrel: --human-readable and --browse do not go together") + hint},
        option_case{"human_readable_with_a_comparison",
                    {"--from={}/new", "--compare={}/old", "--older-than=1y", "--human-readable"}, {}, 1, "",
                    std::string("ostrel: --human-readable and --from do not go together") + hint},
        option_case{"rows_with_json", {"--rows", "--json", "{}/c"}, {}, 1, "",
                    std::string("ostrel: --rows and --json do not go together") + hint},
        option_case{"rows_with_a_listing", {"--rows", "--older-than=1y", "{}/c"}, {}, 1, "",
                    std::string("ostrel: --rows and --older-than do not go together") + hint},
        option_case{"rows_with_drives", {"--drives", "--rows"}, {}, 1, "",
                    std::string("ostrel: --rows and --drives do not go together") + hint},
        option_case{"pattern_file_missing", {"--exclude-from={}/none", "{}/c"}, {}, 1, "",
                    std::string("ostrel: cannot read patterns from '{}/none': No such file or directory") + hint},
        option_case{"pattern_file_a_directory", {"--exclude-from", "{}/d", "{}/c"}, {}, 1, "",
                    std::string("ostrel: cannot read patterns from '{}/d': Is a directory") + hint},
        option_case{"pattern_missing", {"{}/c", "--exclude"}, {}, 1, "",
                    std::string("ostrel: option '--exclude' needs a value") + hint},
        // The report is the same by any name of the one clock, and with the
        // value as the next argument.
        option_case{"time_by_its_other_name", {"--time", "modification", "{}/c", "{}/d"}, {}, 0, report_of_c_and_d(),
                    ""},
        option_case{"listing_after_the_report", {"--older-than", "1d", "{}/c", "{}/d"}, {}, 0,
                    report_of_c_and_d() + "Older than 1d (last written before 1990-12-10):\n", ""},
        // What a refusal quotes is shown with each control byte as "?", so
        // that it cannot send the terminal commands.
        option_case{"escape_in_an_option", {"--\x1b[2J"}, {}, 1, "",
                    std::string("ostrel: unrecognized option '--?[2J'") + hint},
        option_case{"escape_in_a_short_option", {"-x\x1b"}, {}, 1, "",
                    std::string("ostrel: unrecognized option '-?'") + hint},
        option_case{"escape_in_a_directory", {"{}/\x1b[2J\x7f"}, {}, 1, "",
                    std::string("ostrel: cannot survey '{}/?[2J?': No such file or directory") + hint},
        option_case{"escape_in_the_thread_setting", {}, {"OSTREL_THREADS=\x1b[2J\n"}, 1, "",
                    std::string("ostrel: OSTREL_THREADS: \"?[2J?\" is not a count from 1 to 64") + hint}),
    case_name());

// Three possibilities make the one line of the refusal run past 80
// columns, as du's does: it is never cut.
TEST(ambiguous_abbreviation_of_three, names_all_three_on_one_line)
{
    // Kept out of the table above because command_line holds each line to 80 columns, and this one
    // comes to 95 characters with its three names. No directory is named, so the refusal cannot
    // depend on one.
    process_result run = run_process({ostrel_binary, "--o"}, ostrel_environment(""), "");

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, std::string("ostrel: option '--o' is ambiguous; possibilities: '--older-than' '--output' "
                                      "'--one-file-system'") +
                              hint);
}

// Memory that runs out ends a drive's walk at the pause that waits for a
// key; the pause must not take the next directory's letter, so D is
// surveyed after C (both stop short: the blocks are spent for the run).
// Nobody reads that pause, and the next drive's walk clears it: after the
// run each drive whose walk stopped is named on standard error, whatever
// the report is written to.
struct memory_way {
    // A way of running the program, in which only the options and the kind of standard output
    // differ. The tree, the memory limit and the expected errors are the same for all rows.
    const char *name;
    std::vector<std::string> options;
    bool on_a_terminal;
};

using directories_short_of_memory = temp_tree_test<memory_way>;

// Runs the program over two small directories with too little memory for either. The messages and
// the status must be the same whether the report goes to a file, to a terminal or out as JSON; the
// text of the report is checked only where it is plain.
TEST_P(directories_short_of_memory, are_each_named_after_the_run)
{
    const memory_way &c = GetParam();
    make_file(tree + "/c/a/f", 1000, test_clock());
    make_file(tree + "/d/f", 1000, test_clock());
    std::vector<std::string> command = {ostrel_binary};
    // The options go before the directories, so c and d stay the first and second operands and get
    // the letters C and D.
    command.insert(command.end(), c.options.begin(), c.options.end());
    command.push_back(tree + "/c");
    command.push_back(tree + "/d");
    process_setup setup;
    if (c.on_a_terminal)
        on_a_report_terminal(setup);
    // Two blocks are too few even for these trees of one file each. The keys are empty, so a run
    // that waited for an answer at the pause would get none.
    process_result run = run_process(command, ostrel_environment("", {"OSTREL_MEMORY_BLOCKS=2"}), "", setup);

    // Only the plain report has text that can be compared exactly: with --json the output is a
    // document, and on a terminal it is meant for a screen. Those two ways are judged by status
    // and errors alone.
    if (c.options.empty() && !c.on_a_terminal) {
        std::vector<std::string> expected = report_1990();
        // No row is given a figure and the total is 0.000. Had both files been counted, their 2000
        // bytes would show as 0.002, so this proves that the walks stopped before either file.
        // Both letters must still be listed as scanned.
        set_figures(expected, {}, "      0.000");
        report_line(expected, volumes_row) = "Volumes scanned:  C,D";
        EXPECT_EQ(run.output, joined(expected));
    }
    // Status 2 marks a run that did its work but left something out, as distinct from 1 for a
    // refused command line.
    EXPECT_EQ(run.status, 2);
    // The whole of standard error is compared, so the order matters, C before D, and each
    // directory must be named exactly once.
    EXPECT_EQ(run.errors, "ostrel: '" + tree + "/c' could not be surveyed completely for lack of memory\n" +
                              "ostrel: '" + tree + "/d' could not be surveyed completely for lack of memory\n");
}

INSTANTIATE_TEST_SUITE_P(ways, directories_short_of_memory,
                         ::testing::Values(memory_way{"report_to_a_file", {}, false},
                                           memory_way{"report_on_a_terminal", {}, true},
                                           memory_way{"json", {"--json"}, false}),
                         case_name());

// ---- What was left out, as the user nobody meets it

struct unread_case {
    // A tree with directories that cannot be read, and what must be said of them. `lines` counts
    // the directories named one by one, at most ten in these rows; `more` is the closing line that
    // counts the rest, as with 13 locked, where 10 are named and 3 are counted.
    const char *name;
    std::vector<std::string> locked;  // directories below the tree made mode 0
    std::vector<std::string> operands;
    size_t lines;         // "cannot read" lines on standard error
    const char *more;     // the line after them, or ""
};

using unread_run = temp_tree_test<unread_case>;

// Numbers the names from 0 so that all differ: the expected paths are gathered in a set, where a
// repeated name would be lost and the counts would no longer agree.
std::vector<std::string> locked_names(int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; i++)
        names.push_back("c/locked" + std::to_string(i));
    return names;
}

// Root reads every directory, so the program runs as nobody. The lines come
// in the order the walk met the directories, which the file system decides:
// they are compared as a set.
TEST_P(unread_run, each_directory_is_named_after_the_run_and_in_the_json)
{
    // Surveys the same tree twice, once for the text and once for JSON, and holds both to the set
    // of locked directories. The text may name only some of them, while the JSON must count all
    // and list as many as it keeps.
    const unread_case &c = GetParam();
    // Mode 0 does not stop root, so as root the run would find nothing unreadable and the
    // expectations would be meaningless. The check comes before any file is made, so a skipped row
    // does no needless work.
    if (geteuid() == 0 && access("/usr/sbin/runuser", X_OK) != 0)
        GTEST_SKIP() << "root reads every directory, and there is no runuser to run the program as nobody";
    make_file(tree + "/c/file", 20000, test_clock());
    std::set<std::string> expected;
    for (const std::string &name : c.locked) {
        // The file goes in before the directory is locked, because without root's rights nothing
        // can be created in a directory of mode 0.
        make_file(tree + "/" + name + "/secret", 1000, test_clock());
        chmod((tree + "/" + name).c_str(), 0);
        // The full path is kept, as both the messages and the JSON give directories by the path
        // under which the walk reached them from its operand.
        expected.insert(tree + "/" + name);
    }
    // Both runs get the same operands in the same order, with --json first in the second. The
    // operand can be a locked directory itself, and must then be reported in the same way as one
    // met further down.
    std::vector<std::string> text_arguments, json_arguments = {"--json"};
    for (const std::string &operand : c.operands) {
        text_arguments.push_back(tree + "/" + operand);
        json_arguments.push_back(tree + "/" + operand);
    }
    // The last argument asks for the run as nobody, and is set only when the tests run as root.
    // Any other user is already refused by mode 0.
    process_result text = run_ostrel_with(text_arguments, ostrel_environment(""), "", geteuid() == 0);
    process_result json = run_ostrel_with(json_arguments, ostrel_environment(""), "", geteuid() == 0);

    EXPECT_EQ(text.status, 2);
    std::vector<std::string> lines = lines_of(text.errors);
    // Must stop the test if it fails, as the loop below indexes `lines` up to c.lines. An empty
    // `more` adds no line: 13 locked directories give 10 + 1 = 11 lines, 10 give just 10.
    ASSERT_EQ(lines.size(), c.lines + (*c.more ? 1 : 0)) << text.errors;
    std::set<std::string> named;
    for (size_t i = 0; i < c.lines; i++) {
        const std::string start = "ostrel: cannot read '", end = "': Permission denied";
        ASSERT_EQ(lines[i].substr(0, start.size()), start) << lines[i];
        // The length cannot wrap below zero here: the line has already matched `start`, which has
        // 21 characters, and `end` has 20.
        ASSERT_EQ(lines[i].substr(lines[i].size() - end.size()), end) << lines[i];
        // Cuts out the path between the two fixed parts, byte for byte, so that names that are not
        // valid UTF-8 are compared as they are on disk.
        named.insert(lines[i].substr(start.size(), lines[i].size() - start.size() - end.size()));
    }
    // A set drops repeats, so equal sizes mean that no directory was named twice.
    EXPECT_EQ(named.size(), c.lines);
    // Asks for a subset and not for equality, since beyond ten directories only some are named,
    // and which ones depends on the order of the walk. std::includes needs both ranges sorted,
    // which a std::set provides.
    EXPECT_TRUE(std::includes(expected.begin(), expected.end(), named.begin(), named.end())) << text.errors;
    if (*c.more) {
        EXPECT_EQ(lines.back(), c.more);
    }

    EXPECT_EQ(json.status, 2);
    // The JSON run must still report on standard error, in as many lines as the text run. Only the
    // number is compared, because the lines themselves were checked above.
    EXPECT_EQ(lines_of(json.errors).size(), lines.size()) << json.errors;
    // With false as its last argument the parser throws nothing and returns a discarded value for
    // bad input. The assertion after it can then show the output that would not parse, instead of
    // ending in an exception.
    nlohmann::json report = nlohmann::json::parse(json.output, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << json.output;
    EXPECT_EQ(report["complete"], false);
    // The count covers all the locked directories even when the list is cut short: with 10005
    // locked it must be 10005 while the list holds 10000.
    EXPECT_EQ(report["unread_count"], expected.size());
    size_t kept = std::min(expected.size(), json_unread_most);
    ASSERT_EQ(report["unread"].size(), kept);
    std::set<std::string> listed;
    for (const nlohmann::json &entry : report["unread"]) {
        // The exact bytes are gathered, not the text of "path". The two spellings of "café" read
        // back as one text, so a set of texts would hold one entry where two are expected.
        listed.insert(exact_path(entry, "path"));
        EXPECT_EQ(entry["error"], "Permission denied");
    }
    EXPECT_EQ(listed.size(), kept);
    EXPECT_TRUE(std::includes(expected.begin(), expected.end(), listed.begin(), listed.end()));
}

// The figures in the closing lines follow from the ten that are named: 13 - 10 = 3 and 10005 - 10
// = 9995. The count of 10005 is chosen to pass json_unread_most by 5, so it must change along with
// that limit.
INSTANTIATE_TEST_SUITE_P(
    trees, unread_run,
    ::testing::Values(unread_case{"one_locked_directory", {"c/locked"}, {"c"}, 1, ""},
                      unread_case{"a_drive_whose_root_is_locked", {"c/locked"}, {"c/locked"}, 1, ""},
                      unread_case{"ten_are_named", locked_names(10), {"c"}, 10, ""},
                      unread_case{"past_ten_a_count", locked_names(13), {"c"}, 10,
                                  "ostrel: and 3 more directories could not be read"},
                      unread_case{"past_those_kept_the_json_lists_the_first", locked_names(10005), {"c"}, 10,
                                  "ostrel: and 9995 more directories could not be read"},
                      // UTF-8 "é" and the Latin-1 byte of it read back as one text.
                      unread_case{"names_that_read_alike", {"c/caf\xc3\xa9", "c/caf\xe9"}, {"c"}, 2, ""}),
    case_name());

// ---- The JSON report, read back and held against the text report

std::string trimmed(const std::string &text)
{
    // Removes blanks only, not tabs or newlines. In "  0.020 " the first other character is at 2
    // and the last at 6, which gives 6 - 2 + 1 = 5 characters. Empty or blank text has no such
    // position and gives "", so that substr is not called with npos.
    size_t start = text.find_first_not_of(' '), end = text.find_last_not_of(' ');
    return start == std::string::npos ? "" : text.substr(start, end - start + 1);
}

// Surveys one tree as text and as JSON, and checks the JSON in two ways: against the columns of
// the text report, and against the sizes and dates of the files made here. The first shows that
// the two forms agree, the second that they are not wrong together.
TEST(json_report, holds_the_figures_and_dates_of_the_text_report)
{
    std::string tree = make_temp_tree();
    make_file(tree + "/c/today", 1234567, local_noon(1990, 12, 10));
    // More than 32 bits can hold, so a size or sum cut to 32 bits anywhere on the way to either
    // report shows up as a difference.
    make_file(tree + "/c/old/last_month", 5000000000ULL, local_noon(1990, 11, 1));
    make_file(tree + "/c/old/older/last_year", 700000, local_noon(1989, 6, 1));
    make_file(tree + "/d/ancient", 42, local_noon(1982, 3, 3));
    process_result text = run_process({ostrel_binary, tree + "/c", tree + "/d"}, ostrel_environment(""), "");
    process_result json = run_process({ostrel_binary, "--json", tree + "/c", tree + "/d"}, ostrel_environment(""), "");
    // Both runs have ended and their output is held in memory, so the tree can go now. Later it
    // might be left behind, since a failed ASSERT returns from the test at once.
    remove_tree(tree);

    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.errors, "");
    nlohmann::json report = nlohmann::json::parse(json.output, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << json.output;
    std::vector<std::string> rows = lines_of(text.output);
    // The rows below are picked by number, so a report of another length has to end the test here.
    ASSERT_EQ(rows.size(), 25u) << text.output;

    EXPECT_EQ(report["version"], "1.0");
    EXPECT_EQ(report["time"], "1990-12-10T12:00:00-05:00");
    ASSERT_EQ(report["buckets"].size(), 13u);
    uint64_t sum = 0;
    // A text row has its range in columns 0 to 15, the date from 16 to 23 and the figure from 24
    // on. The last of the 13 rows has no date, so its range may fill all 24 columns, and its
    // "ending" in the JSON is null.
    for (int i = 0; i < 13; i++) {
        const nlohmann::json &bucket = report["buckets"][i];
        const std::string &row = report_line(rows, first_bucket_row + i);
        EXPECT_EQ(bucket["range"], trimmed(row.substr(0, 24).substr(0, i < 12 ? 16 : 24))) << row;
        // The JSON gives exact bytes and the report a rounded figure, so the bytes are put into
        // the report's form before they are compared; the other way round would lose digits.
        EXPECT_EQ(report_figure(bucket["bytes"].get<uint64_t>()), trimmed(row.substr(24))) << row;
        if (i < 12) {
            // "12/10/90" on the report, "1990-12-10" in the document.
            std::string ending = bucket["ending"].get<std::string>();
            // Month and day are compared as numbers, so the padding does not matter: " 6" and "06"
            // both read as 6. The year is compared as text, the "90" of "1990" against the last
            // two characters of the date.
            int month = std::stoi(row.substr(16, 2)), day = std::stoi(row.substr(19, 2));
            EXPECT_EQ(ending.substr(2, 2), row.substr(22, 2)) << row;
            EXPECT_EQ(std::stoi(ending.substr(5, 2)), month) << row;
            EXPECT_EQ(std::stoi(ending.substr(8, 2)), day) << row;
        } else {
            EXPECT_TRUE(bucket["ending"].is_null());
        }
        sum += bucket["bytes"].get<uint64_t>();
    }
    // The total has to equal the sum of the buckets in the same document, and then, as a figure,
    // the total of the text report.
    EXPECT_EQ(report["total_bytes"].get<uint64_t>(), sum);
    EXPECT_EQ(report_figure(sum), trimmed(report_line(rows, total_row).substr(24)));
    // Ties the sum to the files themselves, 5001934609 bytes in all. A file missed by both runs
    // would pass the comparisons above and fail here.
    EXPECT_EQ(sum, 1234567 + 5000000000ULL + 700000 + 42);
    ASSERT_EQ(report["volumes"].size(), 2u);
    EXPECT_EQ(report["volumes"][0]["drive"], "C");
    EXPECT_EQ(report["volumes"][0]["directory"], tree + "/c");
    EXPECT_EQ(report["volumes"][1]["drive"], "D");
    EXPECT_EQ(report["volumes"][1]["directory"], tree + "/d");
    // Each file's row by its date: today's the first, 1 November the 2
    // months', June 1989 the 2 years', 1982 the last.
    std::map<int, std::pair<uint64_t, uint64_t>> c_rows = {{0, {1234567, 1}}, {5, {5000000000ULL, 1}},
                                                           {10, {700000, 1}}},
                                                  d_rows = {{12, {42, 1}}};
    for (int i = 0; i < 13; i++) {
        SCOPED_TRACE("row " + std::to_string(i));
        std::pair<uint64_t, uint64_t> none = {0, 0}, c = c_rows.count(i) ? c_rows[i] : none,
                                      d = d_rows.count(i) ? d_rows[i] : none;
        // The whole object is compared, so a bucket of a volume must hold these two members and
        // nothing else, with zeros where no file falls.
        EXPECT_EQ(report["volumes"][0]["buckets"][i], nlohmann::json({{"bytes", c.first}, {"files", c.second}}));
        EXPECT_EQ(report["volumes"][1]["buckets"][i], nlohmann::json({{"bytes", d.first}, {"files", d.second}}));
        // The overall count of files in a row is checked against both drives together; the bytes
        // of the row were already held to the text report.
        EXPECT_EQ(report["buckets"][i]["files"], c.second + d.second);
    }
    EXPECT_EQ(report["complete"], true);
    // A complete run still gives the list, as an empty array. A missing member would read as null
    // and fail the comparison.
    EXPECT_EQ(report["unread"], nlohmann::json::array());
    EXPECT_EQ(report["unread_count"], 0);
}

// With --json there is no live screen, even on a terminal: all that comes
// out is the document. With no directory named, the keys are read as usual.
struct json_run_case {
    // Where the keys come from and whether a directory is named, the two things that could bring
    // up the live screen or change which drive is surveyed. The fourth combination, a directory
    // named without a terminal, is what the json_report tests run.
    const char *name;
    bool on_a_terminal;
    bool directory_named;
};

using json_run = temp_tree_test<json_run_case>;

// The setting and the named directory lead to the same place, so all rows expect the same figures.
// Only the drive letter tells which way the survey was chosen.
TEST_P(json_run, gives_the_document_alone)
{
    const json_run_case &c = GetParam();
    make_file(tree + "/d/f", 3000, test_clock());
    std::vector<std::string> command = {ostrel_binary, "--json"};
    if (c.directory_named)
        command.push_back(tree + "/d");
    process_setup setup;
    if (c.on_a_terminal)
        on_a_report_terminal(setup);
    // The same keys are sent in each row. Without a named directory they are needed, choosing D
    // and then leaving; with one they must make no difference.
    process_result run =
        run_process(command, ostrel_environment("D=" + tree + "/d"), "d\x1b", setup);

    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.modes_kept);
    // Drawing on a terminal takes escape sequences, so a single escape byte gives the live screen
    // away. Any other stray text would make the parse below fail, since the whole output must be
    // one document.
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output;
    nlohmann::json report = nlohmann::json::parse(run.output, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << run.output;
    ASSERT_EQ(report["volumes"].size(), 1u);
    // A named directory becomes C, the first letter handed out, whereas the key picks D from the
    // setting.
    EXPECT_EQ(report["volumes"][0]["drive"], c.directory_named ? "C" : "D");
    EXPECT_EQ(report["volumes"][0]["directory"], tree + "/d");
    EXPECT_EQ(report["volumes"][0]["buckets"][0], nlohmann::json({{"bytes", 3000}, {"files", 1}}));
    EXPECT_EQ(report["total_bytes"], 3000);
}

INSTANTIATE_TEST_SUITE_P(ways, json_run,
                         ::testing::Values(json_run_case{"keys_piped", false, false},
                                           json_run_case{"keys_typed_on_a_terminal", true, false},
                                           json_run_case{"directory_named_on_a_terminal", true, true}),
                         case_name());

// A path is any bytes; the document stays valid JSON, and reads back as
// the path with each byte that is not UTF-8 the character of its number,
// and then also gives the path's exact bytes.
struct escape_case {
    // A directory name and the form in which it must return. `read_back` differs from `directory`
    // only in the rows whose bytes are not UTF-8, and those are the rows with `bytes_given` set.
    const char *name;
    std::string directory;  // a name below the tree
    std::string read_back;  // as UTF-8 after parsing
    bool bytes_given;       // not UTF-8, so "directory_bytes" is there
};

using json_escape = temp_tree_test<escape_case>;

// Surveys a directory of the given name as the only drive, then checks the readable form of its
// path, whether exact bytes come with it, and that the original path can be recovered in either
// case.
TEST_P(json_escape, paths_read_back_from_valid_json)
{
    const escape_case &c = GetParam();
    make_file(tree + "/" + c.directory + "/f", 1000, test_clock());
    process_result json = run_process({ostrel_binary, "--json", tree + "/" + c.directory}, ostrel_environment(""), "");

    nlohmann::json report = nlohmann::json::parse(json.output, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << json.output;
    const nlohmann::json &volume = report["volumes"][0];
    EXPECT_EQ(volume["directory"], tree + "/" + c.read_back);
    // The extra member must also be absent when the name is valid UTF-8, as "directory" is then
    // exact by itself.
    EXPECT_EQ(volume.contains("directory_bytes"), c.bytes_given);
    EXPECT_EQ(exact_path(volume, "directory"), tree + "/" + c.directory);
    // The file is found only if the name reached the file system unaltered, so escaping must be
    // confined to the document.
    EXPECT_EQ(report["total_bytes"], 1000);
}

// Every byte below 32, and 127: none can be in a name but 0 (and "/").
std::string every_control_byte(void)
{
    // Builds a name of 32 bytes, 1 to 31 and then 127. Starting at 1 matters, as a zero byte would
    // end the path where it is passed to the system as a C string.
    std::string name;
    for (char c = 1; c < 32; c++)
        name += c;
    return name + "\x7f";
}

// In the last row no byte but "(" belongs to a valid sequence: C3 lacks its second byte, C0 AF is
// an overlong form, and ED A0 80 encodes a surrogate. Each of those bytes becomes the character of
// its number, so C3 turns into U+00C3, written C3 83 in UTF-8, and AF into C2 AF, while "(" stays
// as it is.
INSTANTIATE_TEST_SUITE_P(
    names, json_escape,
    ::testing::Values(escape_case{"quote_and_backslash", "a\"b\\c", "a\"b\\c", false},
                      escape_case{"control_bytes", "tab\there\nnew\x01one\x7f", "tab\there\nnew\x01one\x7f", false},
                      escape_case{"every_control_byte", every_control_byte(), every_control_byte(), false},
                      escape_case{"utf8_kept", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x92\xbe", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x92\xbe", false},
                      escape_case{"latin1_bytes", "caf\xe9", "caf\xc3\xa9", true},
                      escape_case{"broken_and_overlong", "\xc3(\xc0\xaf\xed\xa0\x80", "\xc3\x83(\xc3\x80\xc2\xaf\xc3\xad\xc2\xa0\xc2\x80", true}),
    case_name());

// UTF-8 "é" and the Latin-1 byte of it read back as the same text; their
// exact bytes tell the two drives apart.
TEST(json_report, paths_that_read_alike_stay_apart)
{
    // Gives both directories in one run, as two drives, so that the two spellings stand side by
    // side in the same document.
    std::string tree = make_temp_tree();
    const std::string utf8 = tree + "/caf\xc3\xa9", latin1 = tree + "/caf\xe9";
    make_file(utf8 + "/f", 1000, test_clock());
    make_file(latin1 + "/f", 2000, test_clock());
    process_result json = run_process({ostrel_binary, "--json", utf8, latin1}, ostrel_environment(""), "");
    remove_tree(tree);

    nlohmann::json report = nlohmann::json::parse(json.output, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << json.output;
    ASSERT_EQ(report["volumes"].size(), 2u);
    // The texts are meant to be equal: C3 A9 is U+00E9 in UTF-8, and the lone byte E9 is replaced
    // by the character of that same number. If they differed, the two checks after this would no
    // longer show that the exact bytes are what tells the drives apart.
    EXPECT_EQ(report["volumes"][0]["directory"], report["volumes"][1]["directory"]);
    EXPECT_EQ(exact_path(report["volumes"][0], "directory"), utf8);
    EXPECT_EQ(exact_path(report["volumes"][1], "directory"), latin1);
}

}  // namespace
