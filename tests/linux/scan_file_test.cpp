// scan_file_test.cpp: build/ostrel --save=FILE (its header, its rows, FILE replaced whole or left as it was) and --from=NEW --compare=OLD (its listing, its refusal of scans that are not sound or not of one kind).
#include "tests/linux/temp_tree_test.h"
#include "tests/support/case_name.h"
#include "tests/support/ostrel_run.h"
#include "tests/support/trees.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <fstream>

namespace {

using ::operator<<;  // a row shows as its name

// Runs the built program on small trees made for the purpose and checks exit status, output,
// errors and the files left behind. Saved scans are compared with what the program itself reports
// of the same files, through --json and --rows, so few of their values are written out here.
// Reading back is tested with scans composed by hand, one sound header and row bent in one place
// per case. Comparing is tested with two scans of one tree, saved before and after it changes.
// Parameterised tests work in the fixture's tree; plain ones make their own, gather all results in
// memory, remove it and only then check.
const char *const old_scan = "the old scan\n";

std::string first_line(const std::string &text)
{
    // With no newline, find gives npos and substr takes the whole text, so a header without its
    // line end still comes back to be compared.
    return text.substr(0, text.find('\n'));
}

std::string after_first_line(const std::string &text)
{
    // The npos case has to be caught: npos + 1 wraps to 0, and substr(0) would hand the whole text
    // back as if it were the rows.
    size_t end = text.find('\n');
    return end == std::string::npos ? "" : text.substr(end + 1);
}

std::string hex_of(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // The bytes are taken as unsigned char because a plain char may be signed: E9 would then be
    // negative and index outside the digits. As unsigned, E9 splits into 14 and 9 and gives "e9",
    // in the lower case the header is expected to use.
    for (unsigned char c : bytes)
        hex += {digits[c >> 4], digits[c & 15]};
    return hex;
}

// ---- The header

struct header_case {
    const char *name;
    std::vector<std::string> arguments;
    // Used twice, to make the directory and to name it as an argument. Named after "c", it is
    // expected as drive D.
    const char *second;  // the second directory named, below the tree
    // The words expected in the header, not the options that lead to them: --disk-usage among the
    // arguments is "allocated" here.
    const char *clock, *size;
    const char *drives;  // the header's drives, {} for the tree, {hex} for its bytes in hex
};

using saved_scan_header = temp_tree_test<header_case>;

// The header line, exactly, against the JSON report of the same run: its
// time and the buckets' Ending dates.
TEST_P(saved_scan_header, holds_the_run_its_clock_sizes_dates_and_drives)
{
    const header_case &c = GetParam();
    make_file(tree + "/c/a/f", 3000, local_noon(1985, 1, 1));
    make_directory(tree + "/" + c.second);
    // The scan is saved beside the directories surveyed, not inside them, so it cannot appear
    // among what is counted.
    std::vector<std::string> arguments = {"--json", "--save=" + tree + "/scan"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.insert(arguments.end(), {tree + "/c", tree + "/" + c.second});
    process_result run = run_ostrel_with(arguments, ostrel_environment(""), "");
    std::string scan = file_bytes(tree + "/scan");

    // An ASSERT, since the parse below throws on output that is not JSON; a failed run stops here
    // and shows its errors instead.
    ASSERT_EQ(run.status, 0) << run.errors;
    nlohmann::json report = nlohmann::json::parse(run.output);
    std::string endings;
    // Twelve dates part thirteen buckets, which is why a row carries 13 numbers and the header
    // only 12 endings. The separator goes before each date but the first, as the header spells its
    // lists.
    for (int i = 0; i < 12; i++)
        endings += std::string(i ? ", \"" : "\"") + report["buckets"][i]["ending"].get<std::string>() + "\"";
    std::string drives = c.drives;
    // Each turn replaces one "{hex}" (5 characters) and searches again from the start. It ends
    // because hex digits can never spell another "{hex}".
    for (size_t at; (at = drives.find("{hex}")) != std::string::npos;)
        drives.replace(at, 5, hex_of(tree));
    // Compared as text rather than as parsed JSON, so the order of the keys and the spacing are
    // fixed by this test too. A change to either in the header fails here.
    EXPECT_EQ(first_line(scan), "{\"scan\": 1, \"time\": \"" + report["time"].get<std::string>() + "\", \"clock\": \"" +
                                    c.clock + "\", \"size\": \"" + c.size + "\", \"endings\": [" + endings +
                                    "], \"drives\": [" + with_tree(drives, tree) + "]}");
    // Nothing but the finished scan may be added to the tree: a temporary file left behind by the
    // saving would show up as a further name.
    EXPECT_EQ(names_in(tree), (std::vector<std::string>{"c", c.second, "scan"}));
}

INSTANTIATE_TEST_SUITE_P(
    runs, saved_scan_header,
    ::testing::Values(
        header_case{"by_default", {}, "d", "mtime", "apparent",
                    "{\"drive\": \"C\", \"directory\": \"{}/c\"}, {\"drive\": \"D\", \"directory\": \"{}/d\"}"},
        header_case{"read_times_and_allocated_space", {"--time=atime", "--disk-usage"}, "d", "atime", "allocated",
                    "{\"drive\": \"C\", \"directory\": \"{}/c\"}, {\"drive\": \"D\", \"directory\": \"{}/d\"}"},
        header_case{"status_times", {"--time=ctime"}, "d", "ctime", "apparent",
                    "{\"drive\": \"C\", \"directory\": \"{}/c\"}, {\"drive\": \"D\", \"directory\": \"{}/d\"}"},
        // The byte E9 alone is no UTF-8: its exact bytes follow the text.
        header_case{"a_directory_not_utf8", {}, "lat\xe9n", "mtime", "apparent",
                    "{\"drive\": \"C\", \"directory\": \"{}/c\"}, {\"drive\": \"D\", \"directory\": "
                    "\"{}/lat\\u00e9n\", \"directory_bytes\": \"{hex}2f6c6174e96e\"}"}),
    case_name());

// ---- The rows

// Every directory at every depth, as --rows writes them without
// --max-depth; and --rows beside it writes what it writes alone.
TEST(saved_scan_rows, are_those_of_rows_at_every_depth)
{
    std::string tree = make_temp_tree();
    // Four levels below c, so that its directories lie well past the --max-depth=1 used below; a
    // scan cut at that depth would lack /c/a/b and what is under it.
    make_file(tree + "/c/a/b/c/d/deep", 1000000, local_noon(1985, 1, 1));
    make_file(tree + "/c/a/old", 3000000, local_noon(1989, 6, 1));
    make_file(tree + "/c/e/recent", 5000, test_clock());
    // A newline in a name must be written escaped. Raw, it would break its row in two and spoil
    // both the count of lines and the split between header and rows.
    make_file(tree + "/c/new\nline/f", 7, test_clock());
    process_result all = run_ostrel_with({"--rows", tree + "/c"}, ostrel_environment(""), "");
    process_result shallow = run_ostrel_with({"--rows", "--max-depth=1", tree + "/c"}, ostrel_environment(""), "");
    process_result saving = run_ostrel_with({"--rows", "--max-depth=1", "--save=" + tree + "/scan", tree + "/c"},
                                            ostrel_environment(""), "");
    std::string scan = file_bytes(tree + "/scan");
    // Everything needed has been read into strings by now, so the tree goes whether or not a check
    // below fails.
    remove_tree(tree);

    EXPECT_EQ(saving.status, 0);
    EXPECT_EQ(saving.errors, "");
    // One row for each directory, files getting none: c, a, a/b, a/b/c, a/b/c/d, e and "new\nline"
    // make 7. An unescaped newline would make it 8.
    EXPECT_EQ(lines_of(all.output).size(), 7u) << all.output;
    EXPECT_EQ(after_first_line(scan), all.output);
    // The limit of depth shapes only what is printed: the same run prints the shallow listing and
    // saves the full one.
    EXPECT_EQ(saving.output, shallow.output);
}

// With --output, both files are made, each whole; nothing else is left.
TEST(saved_scan_rows, beside_output_both_files_are_written)
{
    std::string tree = make_temp_tree();
    make_file(tree + "/c/a/f", 3000, test_clock());
    // A directory apart from c, so that its listing shows just what the run wrote, and the two
    // files are not counted in the survey.
    make_directory(tree + "/out");
    process_result rows = run_ostrel_with({"--rows", tree + "/c"}, ostrel_environment(""), "");
    process_result run = run_ostrel_with(
        {"--json", "--output=" + tree + "/out/report", "--save=" + tree + "/out/scan", tree + "/c"},
        ostrel_environment(""), "");
    std::vector<std::string> names = names_in(tree + "/out");
    // With false as the last argument, a text that is not JSON gives a discarded value instead of
    // an exception. The ASSERT_FALSE below must come before the report is indexed, which would
    // throw on such a value.
    nlohmann::json report = nlohmann::json::parse(file_bytes(tree + "/out/report"), nullptr, false);
    std::string scan = file_bytes(tree + "/out/scan");
    remove_tree(tree);

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(names, (std::vector<std::string>{"report", "scan"}));
    ASSERT_FALSE(report.is_discarded());
    EXPECT_EQ(report["volumes"][0]["directory"], tree + "/c");
    // rfind from position 0 can match only at the very start, so this asks whether the line begins
    // so, without searching the rest.
    EXPECT_EQ(first_line(scan).rfind("{\"scan\": 1, ", 0), 0u) << scan;
    EXPECT_EQ(after_first_line(scan), rows.output);
}

// ---- A run that fails: FILE as it was, nothing beside it

struct failed_case {
    const char *name;
    std::vector<std::string> arguments;  // "{}" the tree
    // The drives go into the environment and the keys to the program's input; both are empty where
    // the arguments name a directory themselves.
    std::string drives, keys;
    int status;
    const char *errors;  // "{}" the tree
};

using saved_scan_failed = temp_tree_test<failed_case>;

TEST_P(saved_scan_failed, leaves_file_as_it_was)
{
    const failed_case &c = GetParam();
    make_file(tree + "/c/f", 3000, test_clock());
    make_directory(tree + "/out");
    // The stream is a temporary, closed at the end of this statement, so the old bytes are in the
    // file before the program starts.
    std::ofstream(tree + "/out/scan") << old_scan;
    std::vector<std::string> arguments;
    for (const std::string &argument : c.arguments)
        arguments.push_back(with_tree(argument, tree));
    process_result run = run_ostrel_with(arguments, ostrel_environment(with_tree(c.drives, tree)), c.keys);

    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.errors, with_tree(c.errors, tree));
    // Two checks are needed: the listing shows that no half-written file stays beside the scan,
    // and the bytes below show that the scan was not emptied or begun anew.
    EXPECT_EQ(names_in(tree + "/out"), std::vector<std::string>{"scan"});
    EXPECT_EQ(file_bytes(tree + "/out/scan"), old_scan);
}

// The first case has a drive but gets the Escape key, so the run ends with nothing surveyed and
// must not replace the old scan with an empty one. The other two survey c well and fail on the
// target alone.
INSTANTIATE_TEST_SUITE_P(
    failures, saved_scan_failed,
    ::testing::Values(
        failed_case{"no_drive_surveyed", {"--save={}/out/scan"}, "C={}/c", "\x1b", 1,
                    "ostrel: no drive was surveyed, so no scan is written\n"},
        failed_case{"a_scan_in_no_directory", {"--save={}/out/none/scan", "{}/c"}, "", "", 1,
                    "ostrel: cannot write '{}/out/none/scan': No such file or directory\n"},
        failed_case{"a_scan_that_is_a_directory", {"--save={}/out", "{}/c"}, "", "", 1,
                    "ostrel: cannot write '{}/out': Is a directory\n"}),
    case_name());

// ---- Scans read back: what is no sound scan is refused with its line

// A header of drive C, "/x", and a row of it.
const char *const header_line =
    "{\"scan\": 1, \"time\": \"1990-12-10T12:00:00-05:00\", \"clock\": \"mtime\", \"size\": \"apparent\", "
    "\"endings\": [\"1990-12-10\", \"1990-12-03\", \"1990-11-26\", \"1990-11-19\", \"1990-11-12\", \"1990-10-10\", "
    "\"1990-09-10\", \"1990-06-11\", \"1990-03-13\", \"1989-12-10\", \"1988-12-10\", \"1987-12-11\"], "
    "\"drives\": [{\"drive\": \"C\", \"directory\": \"/x\"}]}\n";

std::string header_with(const std::string &from, const std::string &to)
{
    std::string header = header_line;
    // Only the first occurrence changes, so the text given must be unique or be meant where it
    // first stands: "1990-12-10" would hit the time, not the endings. A text that is not in the
    // header makes replace throw, so a case cannot silently test the unchanged header.
    header.replace(header.find(from), from.size(), to);
    return header;
}

std::string row(const std::string &path, uint64_t depth, const std::string &drive = "C")
{
    // The path goes in as it is, so callers write JSON escapes themselves and can also write bad
    // ones. Each row holds 5 bytes in one file of the last bucket, whatever rows lie below it; the
    // sound cases pass with such totals, so they are not checked against each other. The line end
    // is part of the row, which lets rows be joined by +.
    return "{\"drive\": \"" + drive + "\", \"path\": \"" + path + "\", \"depth\": " + std::to_string(depth) +
           ", \"bytes\": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5], \"files\": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
           "1], \"complete\": true}\n";
}

struct bad_scan_case {
    const char *name;
    std::string content;
    const char *error;  // after "ostrel: '{}/scan' line "; "" for a sound scan
};

using scan_read_back = temp_tree_test<bad_scan_case>;

TEST_P(scan_read_back, refuses_what_is_no_sound_scan)
{
    const bad_scan_case &c = GetParam();
    // The newer scan is always sound, so any refusal comes from the file given to --compare.
    std::ofstream(tree + "/good") << header_line << row("/x", 0);
    std::ofstream(tree + "/scan") << c.content;
    process_result run =
        run_ostrel_with({"--from=" + tree + "/good", "--compare=" + tree + "/scan"}, ostrel_environment(""), "");

    // An empty error marks a sound scan. Only the start of the listing is checked then, since its
    // contents are the matter of the comparison tests.
    if (!*c.error) {
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(run.output.rfind("Older than 1y, grown since ", 0), 0u) << run.output;
        return;
    }
    EXPECT_EQ(run.status, 1);
    // A bad line may come late in the file, yet no part of a listing may have been printed before
    // the refusal.
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "ostrel: '" + tree + "/scan' line " + c.error + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    files, scan_read_back,
    ::testing::Values(
        bad_scan_case{"sound", std::string(header_line) + row("/x/a/b", 2) + row("/x/a", 1) + row("/x/c", 1) +
                                   row("/x", 0) + row("/x", 0),
                      ""},
        bad_scan_case{"sound_names_escaped", std::string(header_line) + row("/x/\\ud83d\\ude00 \\\"\\n\\u0001", 1) +
                                                 row("/x", 0),
                      ""},
        bad_scan_case{"sound_with_no_rows", header_line, ""},
        bad_scan_case{"empty", "", "1: an empty file, not a scan"},
        bad_scan_case{"not_a_scan", "hello\n", "1: not a scan of ostrel --save: no header"},
        bad_scan_case{"rows_without_their_header", row("/x", 0), "1: not a scan of ostrel --save: no header"},
        bad_scan_case{"a_newer_version", header_with("\"scan\": 1", "\"scan\": 2"),
                      "1: a scan of version 2; this ostrel reads version 1"},
        bad_scan_case{"no_time", header_with("12:00:00-05:00", "noon"), "1: the header's \"time\" is no time"},
        bad_scan_case{"another_clock", header_with("mtime", "btime"),
                      "1: the header's \"clock\" is none of mtime, atime or ctime"},
        bad_scan_case{"eleven_endings", header_with("\"1987-12-11\"", ""), "1: the header's \"endings\" are not 12 dates"},
        bad_scan_case{"endings_out_of_order", header_with("1990-12-03", "1990-12-11"),
                      "1: the header's \"endings\" are not each before the one above it"},
        bad_scan_case{"a_drive_twice",
                      header_with("}]}", "}, {\"drive\": \"C\", \"directory\": \"/y\"}]}"),
                      "1: the header's drives are not each once, in the order of their letters"},
        bad_scan_case{"the_last_line_cut", std::string(header_line) + row("/x", 0).substr(0, 40),
                      "2: cut short: its last line has no line end"},
        bad_scan_case{"the_walk_cut", std::string(header_line) + row("/x/a", 1),
                      "2: cut short: the last rows are not followed by their drive's directory"},
        bad_scan_case{"no_complete", std::string(header_line) + "{\"drive\": \"C\", \"path\": \"/x\", \"depth\": 0, "
                                                                "\"bytes\": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5], "
                                                                "\"files\": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1]}\n",
                      "2: not a row of a scan: no \"complete\""},
        bad_scan_case{"twelve_numbers", std::string(header_line) +
                                            [] {
                                                std::string r = row("/x", 0);
                                                // The first "0, 5]" ends the bytes, as the files end
                                                // in "0, 1]". Dropping its zero leaves 12 numbers
                                                // there and 13 in the files, so the message must
                                                // name the bytes.
                                                return r.replace(r.find("0, 5]"), 5, "5]");
                                            }(),
                      "2: not a row of a scan: its \"bytes\" are not 13 numbers"},
        bad_scan_case{"a_number_past_64_bits",
                      std::string(header_line) +
                          [] {
                              std::string r = row("/x", 0);
                              // The number is 2^64, one more than 64 bits hold. Only the 5 is
                              // replaced and the bracket stays, so the list still has 13 entries
                              // and is refused for the value alone.
                              return r.replace(r.find("5]"), 1, "18446744073709551616");
                          }(),
                      "2: not a row of a scan: its \"bytes\" are not 13 numbers"},
        bad_scan_case{"a_drive_the_header_does_not_name", std::string(header_line) + row("/x", 0, "D"),
                      "2: a row of a drive the header does not name"},
        bad_scan_case{"two_levels_up", std::string(header_line) + row("/x/a/b", 2) + row("/x", 0),
                      "3: out of order: more than one level above the row before"},
        bad_scan_case{"another_parent", std::string(header_line) + row("/x/a/b", 2) + row("/x/c", 1) + row("/x", 0),
                      "3: out of order: not the directory of the rows before it"},
        bad_scan_case{"siblings_apart", std::string(header_line) + row("/x/a/b", 2) + row("/x/c/d", 2) + row("/x/a", 1),
                      "3: out of order: not in the directory of the rows beside it"},
        bad_scan_case{"a_root_not_the_drives", std::string(header_line) + row("/y", 0),
                      "2: a row of depth 0 that is not its drive's directory"},
        bad_scan_case{"a_doubled_slash", std::string(header_line) + row("/x//a", 2) + row("/x/", 1) + row("/x", 0),
                      "2: not a row of a scan: its path ends in no name"},
        bad_scan_case{"a_depth_past_its_path", std::string(header_line) + row("/x/a", 1) + row("/x/b/c", 99999999999),
                      "3: its path is not as many names below its drive's directory as its depth"},
        bad_scan_case{"a_path_of_another_directory", std::string(header_line) + row("/xa", 1) + row("/x", 0),
                      "2: its path is not as many names below its drive's directory as its depth"},
        bad_scan_case{"a_lone_surrogate", std::string(header_line) + row("/x/\\ud800", 1) + row("/x", 0),
                      "2: not a row of a scan: no \"path\""},
        bad_scan_case{"a_control_byte", std::string(header_line) + row("/x/\t", 1) + row("/x", 0),
                      "2: not a row of a scan: no \"path\""},
        bad_scan_case{"bytes_in_upper_case",
                      std::string(header_line) +
                          [] {
                              std::string r = row("/x/a", 1);
                              // A replace of length 0 inserts. 2F782F61 is "/x/a", the row's own
                              // path, so only the upper case of its digits is wrong.
                              return r.replace(r.find(", \"depth\""), 0, ", \"path_bytes\": \"2F782F61\"");
                          }() + row("/x", 0),
                      "2: not a row of a scan: no \"path\""}),
    case_name());

// A file that cannot be read is said as one, with the reason.
TEST(scan_read_back_unreadable, says_why)
{
    std::string tree = make_temp_tree();
    std::ofstream(tree + "/good") << header_line << row("/x", 0);
    process_result missing =
        run_ostrel_with({"--from=" + tree + "/good", "--compare=" + tree + "/none"}, ostrel_environment(""), "");
    // The tree itself serves as the directory. Both errors lack a line number, unlike those of a
    // file that was read and found unsound.
    process_result directory =
        run_ostrel_with({"--from=" + tree + "/good", "--compare=" + tree}, ostrel_environment(""), "");
    remove_tree(tree);

    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.errors, "ostrel: cannot read '" + tree + "/none': No such file or directory\n");
    EXPECT_EQ(directory.status, 1);
    EXPECT_EQ(directory.errors, "ostrel: cannot read '" + tree + "': Is a directory\n");
}

// ---- The comparison of two scans

const int64_t day = 86400;

// OLD: c as drive D (another directory named first), with grown, shrunk,
// gone and same holding old files, aged a file of January 1990, not old
// yet. NEW, 400 days later: grown and a new directory gained old bytes,
// shrunk lost some, gone is gone, and aged's file is past the year.
void save_old_and_new(const std::string &tree, const std::vector<std::string> &old_options)
{
    make_file(tree + "/c/grown/f", 2000000, local_noon(1985, 1, 1));
    make_file(tree + "/c/shrunk/f", 5000000, local_noon(1985, 1, 1));
    make_file(tree + "/c/gone/f", 1000000, local_noon(1985, 1, 1));
    make_file(tree + "/c/same/f", 1000000, local_noon(1985, 1, 1));
    make_file(tree + "/c/aged/f", 2000000, local_noon(1990, 1, 1));
    // Named first, "other" takes C and leaves D to c in OLD, while c is C in NEW. The two scans
    // can be matched only by directory, not by letter.
    make_directory(tree + "/other");
    std::vector<std::string> arguments = {"--save=" + tree + "/old", "--json", tree + "/other", tree + "/c"};
    arguments.insert(arguments.end(), old_options.begin(), old_options.end());
    // ASSERT_EQ leaves the function with a plain return, so this helper has to stay void.
    ASSERT_EQ(run_ostrel_with(arguments, ostrel_environment(""), "").status, 0);
    make_file(tree + "/c/grown/g", 3000000, local_noon(1985, 1, 1));
    // Made again with 1,000,000 bytes in place of 5,000,000 and the same date, so its change is
    // -4,000,000.
    make_file(tree + "/c/shrunk/f", 1000000, local_noon(1985, 1, 1));
    remove_tree(tree + "/c/gone");
    make_file(tree + "/c/new/f", 4000000, local_noon(1985, 1, 1));
    // 400 days after 1990-12-10 is 1992-01-14, and a year before that 1991-01-14. The aged file of
    // 1990-01-01 lies before that date but not before OLD's 1989-12-10, so it becomes old without
    // being touched.
    ASSERT_EQ(run_ostrel_with({"--save=" + tree + "/new", "--json", tree + "/c"},
                              ostrel_environment("", {}, test_clock() + 400 * day), "")
                  .status,
              0);
}

std::vector<std::string> compare_into(std::vector<std::string> arguments, const std::string &file)
{
    // The arguments are a copy, so the caller's list does not gain --output and can serve its next
    // run.
    arguments.push_back("--output=" + file);
    return arguments;
}

// Each scan's old bytes by its own dates; growth first, equal growth by
// path; with --output, the document in its file.
TEST(scans_compared, list_what_grew_most_as_text_and_json)
{
    std::string tree = make_temp_tree();
    save_old_and_new(tree, {});
    std::vector<std::string> compare = {"--from=" + tree + "/new", "--compare=" + tree + "/old"};
    process_result text = run_ostrel_with(compare, ostrel_environment(""), "");
    compare.push_back("--json");
    process_result json = run_ostrel_with(compare, ostrel_environment(""), "");
    process_result into_file = run_ostrel_with(compare_into(compare, tree + "/listing"), ostrel_environment(""), "");
    std::string listing = file_bytes(tree + "/listing");
    // Either option alone would leave the tree's top directory as the only entry.
    compare.insert(compare.end(), {"--top=1", "--max-depth=0"});
    process_result top = run_ostrel_with(compare, ostrel_environment(""), "");
    remove_tree(tree);

    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.errors, "");
    // The old bytes of c were 2 + 5 + 1 + 1 = 9 million and are now 5 + 1 + 1 + 4 + 2 = 13, hence
    // +4.000. It ties with c/new and comes first by its path. What shrank, vanished or stayed the
    // same is not listed.
    EXPECT_EQ(text.output, with_tree("Older than 1y, grown since 1990-12-10T12:00:00-05:00 (last written before "
                                     "1991-01-14; then before 1989-12-10):\n"
                                     "     +4.000       13.000  {}/c\n"
                                     "     +4.000        4.000  {}/c/new\n"
                                     "     +3.000        5.000  {}/c/grown\n"
                                     "     +2.000        2.000  {}/c/aged\n",
                                     tree));
    EXPECT_EQ(json.status, 0);
    // A directory that OLD does not know and one that held nothing old then look alike: new and
    // aged both have bytes_then 0.
    nlohmann::json expected = {
        {"version", "1.0"},
        {"edge", "1y"},
        {"max_depth", 3},
        {"top", 20},
        {"now", {{"time", "1992-01-14T12:00:00-05:00"}, {"before", "1991-01-14"}}},
        {"then", {{"time", "1990-12-10T12:00:00-05:00"}, {"before", "1989-12-10"}}},
        {"directories",
         {{{"drive", "C"}, {"path", tree + "/c"}, {"depth", 0}, {"bytes", 13000000}, {"bytes_then", 9000000},
           {"change", 4000000}},
          {{"drive", "C"}, {"path", tree + "/c/new"}, {"depth", 1}, {"bytes", 4000000}, {"bytes_then", 0},
           {"change", 4000000}},
          {{"drive", "C"}, {"path", tree + "/c/grown"}, {"depth", 1}, {"bytes", 5000000}, {"bytes_then", 2000000},
           {"change", 3000000}},
          {{"drive", "C"}, {"path", tree + "/c/aged"}, {"depth", 1}, {"bytes", 2000000}, {"bytes_then", 0},
           {"change", 2000000}}}}};
    EXPECT_EQ(nlohmann::json::parse(json.output, nullptr, false), expected) << json.output;
    EXPECT_EQ(into_file.status, 0);
    EXPECT_EQ(into_file.output, "");
    EXPECT_EQ(listing, json.output);
    nlohmann::json one = nlohmann::json::parse(top.output, nullptr, false);
    // json::array makes a list of one entry plain, where braces alone could be taken for the entry
    // itself.
    EXPECT_EQ(one["directories"], nlohmann::json::array({expected["directories"][0]})) << top.output;
}

struct other_kind_case {
    const char *name;
    // Given to OLD's run only; NEW is saved with the defaults, so the scans differ in just the one
    // setting under test.
    std::vector<std::string> old_options;
    const char *error;  // {} the tree
};

using scans_of_other_kinds = temp_tree_test<other_kind_case>;

TEST_P(scans_of_other_kinds, are_refused)
{
    const other_kind_case &c = GetParam();
    save_old_and_new(tree, c.old_options);
    process_result run = run_ostrel_with({"--from=" + tree + "/new", "--compare=" + tree + "/old"},
                                         ostrel_environment(""), "");

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "");
    // The message names both scans and what each one measures, OLD first, though --from comes
    // first on the command line.
    EXPECT_EQ(run.errors, with_tree(c.error, tree));
}

INSTANTIATE_TEST_SUITE_P(
    kinds, scans_of_other_kinds,
    ::testing::Values(other_kind_case{"another_clock", {"--time=atime"},
                                      "ostrel: '{}/old' dates files by last read (atime); '{}/new' by last written "
                                      "(mtime)\n"},
                      other_kind_case{"another_size", {"--disk-usage"},
                                      "ostrel: '{}/old' counts allocated space (--disk-usage); '{}/new' files' "
                                      "lengths\n"}),
    case_name());

}  // namespace
