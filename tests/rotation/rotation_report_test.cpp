// rotation_report_test.cpp: Wendok's output and exit status for each ORVK.TDX on both backends, and build/wendok's command line and JSON.
#include "rotation/rotation_schedule.h"
#include "tests/support/case_name.h"
#include "tests/support/machine_test.h"
#include "tests/support/process.h"
#include "tests/support/trees.h"
#include "tests/support/rotation_rows.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>

namespace {

using ::operator<<;  // a row shows as its name

const std::string awkward = "\"Q\\\xe9\xff\x80\xc3\xa9";

// The open message when a database or directory was named: it names that.
std::string open_failed_for(const std::string &what)
{
    return banner + "\n\nUnable to open " + what + "!\n";
}

// Rows only a Linux working directory can hold, or only a process can be
// given. In an argument and in the output, "{fixture}" stands for the
// directory that holds the row's entries; a row that names it runs in
// another, empty directory, so that only the operand can lead to them.
const std::vector<report_row> linux_rows = {
    {"exact_name_before_other_cases",
     {file(rotation_file("SRV1", 4, 4, 12)), file(rotation_file("SRV1", 4, 4, 16), "orvk.tdx")}, srv1_at_12, 0, {}},
    {"two_names_matching_in_other_cases",
     {file(rotation_file("SRV1", 4, 4, 12), "orvk.tdx"), file(rotation_file("SRV1", 4, 4, 12), "Orvk.Tdx")},
     open_failed, 1, {}},
    {"directory", {{"ORVK.TDX", a_directory, ""}}, open_failed, 1, {}},
    {"fifo_never_blocks", {{"ORVK.TDX", a_fifo, ""}}, open_failed, 1, {}},
    {"lower_case_directory", {{"orvk.tdx", a_directory, ""}}, open_failed, 1, {}},
    {"file_operand_of_any_name", {file(rotation_file("SRV1", 4, 4, 12), "srv1.db")}, srv1_at_12, 0,
     {"{fixture}/srv1.db"}},
    {"file_operand_in_the_working_directory",
     {file(rotation_file("SRV1", 4, 4, 16)), file(rotation_file("SRV1", 4, 4, 12), "srv1.db")}, srv1_at_12, 0,
     {"srv1.db"}},
    {"file_operand_is_not_searched_in_other_cases", {file(rotation_file("SRV1", 4, 4, 12), "srv1.db")},
     open_failed_for("{fixture}/SRV1.DB"), 1, {"{fixture}/SRV1.DB"}},
    {"directory_operand", {file(rotation_file("SRV1", 4, 4, 12))}, srv1_at_12, 0, {"{fixture}"}},
    {"directory_operand_with_a_lower_case_name", {file(rotation_file("SRV1", 4, 4, 12), "orvk.tdx")}, srv1_at_12, 0,
     {"{fixture}/"}},
    {"directory_operand_exact_name_before_other_cases",
     {file(rotation_file("SRV1", 4, 4, 12)), file(rotation_file("SRV1", 4, 4, 16), "orvk.tdx")}, srv1_at_12, 0,
     {"{fixture}"}},
    {"directory_operand_with_two_names_matching_in_other_cases",
     {file(rotation_file("SRV1", 4, 4, 12), "orvk.tdx"), file(rotation_file("SRV1", 4, 4, 12), "Orvk.Tdx")},
     open_failed_for("ORVK.TDX in {fixture}"), 1, {"{fixture}"}},
    {"directory_operand_without_the_database", {file(rotation_file("SRV1", 4, 4, 12), "other.tdx")},
     open_failed_for("ORVK.TDX in {fixture}"), 1, {"{fixture}"}},
    {"directory_operand_holding_a_directory_of_that_name", {{"orvk.tdx", a_directory, ""}},
     open_failed_for("ORVK.TDX in {fixture}"), 1, {"{fixture}"}},
    {"directory_operand_holding_a_fifo_of_that_name", {{"ORVK.TDX", a_fifo, ""}},
     open_failed_for("ORVK.TDX in {fixture}"), 1, {"{fixture}"}},
    {"missing_operand", {}, open_failed_for("{fixture}/none"), 1, {"{fixture}/none"}},
    {"fifo_operand_never_blocks", {{"pipe", a_fifo, ""}}, open_failed_for("{fixture}/pipe"), 1, {"{fixture}/pipe"}},
    {"relative_missing_operand", {}, open_failed_for("none.tdx"), 1, {"none.tdx"}},
    {"operand_of_no_rotation", {file(rotation_file("SRV1", 0, 4, 12), "bad.tdx")}, no_rotation, 1,
     {"{fixture}/bad.tdx"}},
    {"short_operand", {file(rotation_file("SRV1", 4, 4, 12, 789), "short.tdx")}, read_failed, 1,
     {"{fixture}/short.tdx"}},
    {"operand_after_double_dash", {file(rotation_file("SRV1", 4, 4, 12), "--json")}, srv1_at_12, 0, {"--", "--json"}},
    {"a_lone_dash_is_an_operand", {file(rotation_file("SRV1", 4, 4, 12), "-")}, srv1_at_12, 0, {"-"}},
    // What a JSON string must escape, and bytes that are no UTF-8.
    {"quotes_backslashes_and_high_bytes_of_the_name", {file(rotation_file(awkward, 4, 4, 12))},
     report(awkward, 'B', "DCDDDCDBDCDADC"), 0, {}},
};

class report_on_machine : public machine_test, public ::testing::WithParamInterface<report_row> {};

TEST_P(report_on_machine, writes_expected_output)
{
    const report_row &row = GetParam();
    for (const working_entry &entry : row.entries)
        machine_add_file(entry.name, entry.bytes);
    int status = run_report();
    EXPECT_EQ(machine_output(), with_crlf(row.expected));
    EXPECT_EQ(status, row.status);
}

INSTANTIATE_TEST_SUITE_P(rows, report_on_machine, ::testing::ValuesIn(rows), case_name());

// build/wendok started in `directory` with no input, its output and errors kept.
process_result run_wendok(const std::vector<std::string> &arguments, const process_setup &setup)
{
    std::vector<std::string> command{WENDOK_PATH};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_process(command, {}, "", setup);
}

class report_as_process : public ::testing::TestWithParam<report_row> {
protected:
    void SetUp() override
    {
        directory = make_temp_tree();
        elsewhere = make_temp_tree();
        ASSERT_NE(directory, "");
        ASSERT_NE(elsewhere, "");
    }
    void TearDown() override
    {
        remove_tree(directory);
        remove_tree(elsewhere);
    }
    // The row's entries made, then build/wendok run on them with `options`
    // before the row's arguments.
    process_result run_row(const report_row &row, const std::vector<std::string> &options = {})
    {
        for (const working_entry &entry : row.entries) {
            std::string path = directory + "/" + entry.name;
            if (entry.kind == a_file)
                std::ofstream(path, std::ios::binary) << entry.bytes;
            else if (entry.kind == a_directory)
                EXPECT_EQ(mkdir(path.c_str(), 0755), 0);
            else
                EXPECT_EQ(mkfifo(path.c_str(), 0644), 0);
        }
        process_setup setup;
        setup.directory = directory;
        std::vector<std::string> arguments = options;
        for (std::string argument : row.arguments) {
            size_t at = argument.find("{fixture}");
            if (at != std::string::npos) {
                argument.replace(at, 9, directory);
                setup.directory = elsewhere;
            }
            arguments.push_back(argument);
        }
        return run_wendok(arguments, setup);
    }
    // The row's output, "{fixture}" its directory.
    std::string expected(const report_row &row) const
    {
        std::string text = row.expected;
        size_t at = text.find("{fixture}");
        if (at != std::string::npos)
            text.replace(at, 9, directory);
        return text;
    }
    std::string directory, elsewhere;
};

TEST_P(report_as_process, writes_expected_output)
{
    const report_row &row = GetParam();
    process_result result = run_row(row);
    EXPECT_EQ(result.output, with_crlf(expected(row)));
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.status, row.status);
}

// The bytes a JSON string stands for, when each of its characters is one
// byte (U+0000 to U+00FF), as wendok writes them; "?" marks a character
// beyond that.
std::string bytes_of_json_string(const std::string &utf8)
{
    std::string bytes;
    for (size_t i = 0; i < utf8.size(); i++) {
        uint8_t lead = (uint8_t)utf8[i];
        if (lead < 0x80)
            bytes += (char)lead;
        else if ((lead == 0xc2 || lead == 0xc3) && i + 1 < utf8.size())
            bytes += (char)((lead & 0x03) << 6 | ((uint8_t)utf8[++i] & 0x3f));
        else
            return bytes + "?";
    }
    return bytes;
}

// What --json should give for a report: its base name, the set in use and the next 14.
struct json_sets {
    std::string base_name, current;
    std::vector<std::string> next;
};

json_sets sets_of_report(const std::string &report)
{
    json_sets sets;
    const std::string current = "\nCurrently using tape set ", ahead = "rotated in will be:\n";
    size_t at = report.find(current) + current.size(), end = report.find('\n', at);
    sets.current = report.substr(at, end - at);
    sets.base_name = sets.current.substr(0, sets.current.size() - 2);
    for (at = report.find(ahead) + ahead.size(); (end = report.find('\n', at)) != std::string::npos; at = end + 1)
        sets.next.push_back(report.substr(at, end - at));
    return sets;
}

// Each row again with --json: its sets are those of the text report, parsed
// by a JSON reader. Standard output holds JSON or nothing: a failure is the
// report's message on standard error, as a Linux program words one
// ("wendok: unable to open ...", no "!").
TEST_P(report_as_process, json_gives_the_sets_of_the_report)
{
    const report_row &row = GetParam();
    process_result result = run_row(row, {"--json"});
    EXPECT_EQ(result.status, row.status);
    if (row.status != 0) {
        std::string message = expected(row).substr(banner.size() + 2);
        // A first word that is a name (ORVK.TDX) keeps its capitals.
        bool a_name = isupper((unsigned char)message[1]);
        message = (char)(a_name ? message[0] : tolower(message[0])) + message.substr(1, message.size() - 3);
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.errors, "wendok: " + message + "\n");
        return;
    }
    EXPECT_EQ(result.errors, "");
    // Every byte printable ASCII or a line end, whatever the name holds.
    for (char c : result.output)
        EXPECT_TRUE(c == '\n' || (c >= ' ' && c <= '~')) << "byte " << (int)(uint8_t)c;
    nlohmann::json document = nlohmann::json::parse(result.output, nullptr, false);
    ASSERT_TRUE(document.is_object()) << result.output;
    std::vector<std::string> keys;
    for (const auto &item : document.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"base_name", "current", "next"}));
    json_sets expected = sets_of_report(row.expected);
    ASSERT_TRUE(document["base_name"].is_string() && document["current"].is_string() && document["next"].is_array());
    EXPECT_EQ(bytes_of_json_string(document["base_name"]), expected.base_name);
    EXPECT_EQ(bytes_of_json_string(document["current"]), expected.current);
    std::vector<std::string> next;
    for (const auto &set : document["next"])
        next.push_back(set.is_string() ? bytes_of_json_string(set) : set.dump());
    EXPECT_EQ(next, expected.next);
}

// A report that cannot be written is a failure, said once on standard error.
TEST_F(report_as_process, failed_write_is_said_and_exits_1)
{
    std::ofstream(directory + "/ORVK.TDX", std::ios::binary) << rotation_file("SRV1", 4, 4, 12);
    process_setup setup;
    setup.directory = directory;
    setup.output_file = "/dev/full";
    process_result result = run_wendok({}, setup);
    EXPECT_EQ(result.errors, "wendok: write error: No space left on device\n");
    EXPECT_EQ(result.status, 1);
}

TEST_F(report_as_process, control_bytes_of_the_name_show_as_question_marks_on_a_terminal)
{
    std::ofstream(directory + "/ORVK.TDX", std::ios::binary) << rotation_file(crafted, 4, 4, 12);
    process_setup setup;
    setup.directory = directory;
    on_a_report_terminal(setup);
    process_result result = run_wendok({}, setup);
    EXPECT_EQ(result.output, with_crlf(report("SRV?]0;pwned??1", 'B', "DCDDDCDBDCDADC")));
    EXPECT_EQ(result.status, 0);
}

// What `wendok --help` writes, run once.
const std::string &help_text(void)
{
    static const std::string text = run_wendok({"--help"}, process_setup()).output;
    return text;
}

std::string refused(const std::string &why)
{
    return "wendok: " + why + "\nwendok: try 'wendok --help' for more information\n";
}

// What the command line answers by itself, run in an empty directory;
// with `help`, the output is what --help writes.
struct command_line_row {
    std::string name;
    std::vector<std::string> arguments;
    std::string output, errors;
    int status;
    bool help = false;
};

const std::vector<command_line_row> command_line_rows = {
    {"help", {"--help"}, "", "", 0, true},
    {"version", {"--version"}, "wendok 1.0\n", "", 0},
    {"help_after_json_and_an_operand", {"--json", "ORVK.TDX", "--help"}, "", "", 0, true},
    {"first_of_version_and_help", {"--version", "--help"}, "wendok 1.0\n", "", 0},
    {"unknown_option", {"--bogus"}, "", refused("unrecognized option '--bogus'"), 1},
    {"short_help", {"-h"}, "", "", 0, true},
    {"short_version", {"-V"}, "wendok 1.0\n", "", 0},
    {"abbreviated_option", {"--vers"}, "wendok 1.0\n", "", 0},
    {"unknown_short_option", {"-j"}, "", refused("unrecognized option '-j'"), 1},
    {"option_with_a_value", {"--json=yes"}, "", refused("option '--json' takes no value"), 1},
    {"option_in_other_case", {"--HELP"}, "", refused("unrecognized option '--HELP'"), 1},
    {"option_without_a_name", {"--=x"}, "", refused("unrecognized option '--=x'"), 1},
    {"unknown_option_before_help", {"--bogus", "--help"}, "", refused("unrecognized option '--bogus'"), 1},
    {"unknown_option_after_an_operand", {"ORVK.TDX", "--bogus"}, "", refused("unrecognized option '--bogus'"), 1},
    {"two_operands", {"a", "b"}, "", refused("extra operand 'b'"), 1},
    {"three_operands", {"a", "b", "c"}, "", refused("extra operand 'b'"), 1},
    {"two_operands_before_help", {"a", "b", "--help"}, "", refused("extra operand 'b'"), 1},
    {"help_after_double_dash_is_an_operand", {"--", "a", "--help"}, "", refused("extra operand '--help'"), 1},
    // Control bytes of what a refusal quotes show as "?", as ostrel's do.
    {"escape_in_an_option", {"--\x1b[2J"}, "", refused("unrecognized option '--?[2J'"), 1},
    {"escape_in_a_short_option", {"-\x1b"}, "", refused("unrecognized option '-?'"), 1},
    {"escape_in_an_extra_operand", {"a", "\x1b]0;x\x07\x7f"}, "", refused("extra operand '?]0;x?\?'"), 1},
};

class command_line_as_process : public ::testing::TestWithParam<command_line_row> {};

// Lines end in LF alone, and each fits 80 columns.
TEST_P(command_line_as_process, answers_or_refuses)
{
    const command_line_row &row = GetParam();
    std::string empty = make_temp_tree();
    ASSERT_NE(empty, "");
    process_setup setup;
    setup.directory = empty;
    process_result result = run_wendok(row.arguments, setup);
    remove_tree(empty);
    EXPECT_EQ(result.output, row.help ? help_text() : row.output);
    EXPECT_EQ(result.errors, row.errors);
    EXPECT_EQ(result.status, row.status);
    for (const std::string &text : {result.output, result.errors}) {
        EXPECT_EQ(text.find('\r'), std::string::npos);
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            EXPECT_LE(end - at, 80u) << text.substr(at, end - at);
    }
}

INSTANTIATE_TEST_SUITE_P(rows, command_line_as_process, ::testing::ValuesIn(command_line_rows),
                         case_name());

// What a user looks for in the help: how to call the program, every option
// it takes, each listed one taken (none refused as unknown), the database
// it reads, and what its exit statuses mean.
TEST(wendok_help, names_the_forms_every_option_the_database_and_the_statuses)
{
    const std::string &help = help_text();
    EXPECT_EQ(help.compare(0, 14, "Usage: wendok "), 0) << help;
    std::vector<std::string> listed;
    for (const std::string &line : lines_of(help)) {
        if (line.compare(0, 3, "  -") != 0)
            continue;
        std::string names = line.substr(2, line.find("  ", 2) - 2);
        for (size_t at = 0, end; at < names.size(); at = end + 2) {
            end = names.find(", ", at);
            end = end == std::string::npos ? names.size() : end;
            listed.push_back(names.substr(at, end - at));
        }
    }
    for (const char *option : {"--json", "--help", "--version"})
        EXPECT_NE(std::find(listed.begin(), listed.end(), option), listed.end()) << option << " is not listed";
    std::string empty = make_temp_tree();
    process_setup setup;
    setup.directory = empty;
    for (const std::string &option : listed)
        EXPECT_EQ(run_wendok({option}, setup).errors.find("unrecognized option"), std::string::npos) << option;
    remove_tree(empty);
    EXPECT_NE(help.find("ORVK.TDX"), std::string::npos);
    for (const char *status : {"Exit status: 0 after the report", "1 when the database cannot be read"})
        EXPECT_NE(help.find(status), std::string::npos) << status;
}

INSTANTIATE_TEST_SUITE_P(rows, report_as_process, ::testing::ValuesIn(rows), case_name());
INSTANTIATE_TEST_SUITE_P(linux_rows, report_as_process, ::testing::ValuesIn(linux_rows), case_name());

class rotation_on_machine : public machine_test {};

TEST_F(rotation_on_machine, block_is_read_with_one_read_of_272_bytes_at_518)
{
    machine_add_file("ORVK.TDX", rotation_file("SRV1", 4, 4, 12));
    run_report();
    std::vector<std::string> calls;
    for (const std::string &call : machine_log())
        if (call.compare(0, 5, "write") != 0)
            calls.push_back(call);
    EXPECT_EQ(calls, (std::vector<std::string>{"open ORVK.TDX", "seek 518", "read 272"}));
}

// The report shows at most one set beyond 4 at a time, so each set's letter
// is read from the current line of a counter that names that set.
TEST_F(rotation_on_machine, nine_sets_take_z_down_to_r)
{
    std::string letters;
    const std::string current = "Currently using tape set PAY_";
    for (int set = 1; set <= 9; set++) {
        size_t from = machine_output().size();
        print_rotation_schedule("PAY", 9, 26, (uint16_t)(1u << (set - 1)));
        const std::string &output = machine_output();
        size_t at = output.find(current, from);
        ASSERT_NE(at, std::string::npos);
        letters += output[at + current.size()];
    }
    EXPECT_EQ(letters, "ZYXWVUTSR");
}

TEST(lowest_set_bit, positions_of_bits_0_to_14)
{
    const struct {
        uint16_t value;
        int16_t position;
    } cases[] = {{0, 0}, {1, 1}, {12, 3}, {16, 5}, {0x4000, 15}, {0x8000, 0}, {0xc000, 15}, {0xffff, 1}};
    for (const auto &c : cases)
        EXPECT_EQ(lowest_set_bit(c.value), c.position) << "value " << c.value;
}

}  // namespace
