// rotation_report_test.cpp: Wendok's output and exit status for each ORVK.TDX, on both backends.
#include "rotation/rotation_schedule.h"
#include "tests/rotation/rotation_rows.h"
#include "tests/support/machine_test.h"
#include "tests/support/process.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

// Rows only a Linux working directory can hold, or only a process can be given.
const std::vector<report_row> linux_rows = {
    {"arguments_change_nothing", {file(rotation_file("SRV1", 4, 4, 12))}, srv1_at_12, 0, {"ORVK.TDX", "/?", "--help"}},
    {"exact_name_before_other_cases",
     {file(rotation_file("SRV1", 4, 4, 12)), file(rotation_file("SRV1", 4, 4, 16), "orvk.tdx")}, srv1_at_12, 0, {}},
    {"two_names_matching_in_other_cases",
     {file(rotation_file("SRV1", 4, 4, 12), "orvk.tdx"), file(rotation_file("SRV1", 4, 4, 12), "Orvk.Tdx")},
     open_failed, 1, {}},
    {"directory", {{"ORVK.TDX", a_directory, ""}}, open_failed, 1, {}},
    {"fifo_never_blocks", {{"ORVK.TDX", a_fifo, ""}}, open_failed, 1, {}},
    {"lower_case_directory", {{"orvk.tdx", a_directory, ""}}, open_failed, 1, {}},
};

std::string row_name(const ::testing::TestParamInfo<report_row> &info)
{
    return info.param.name;
}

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

INSTANTIATE_TEST_SUITE_P(rows, report_on_machine, ::testing::ValuesIn(rows), row_name);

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
        std::string pattern = (std::filesystem::temp_directory_path() / "wendok-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
    }
    void TearDown() override
    {
        std::filesystem::remove_all(directory);
    }
    std::string directory;
};

TEST_P(report_as_process, writes_expected_output)
{
    const report_row &row = GetParam();
    for (const working_entry &entry : row.entries) {
        std::string path = directory + "/" + entry.name;
        if (entry.kind == a_file)
            std::ofstream(path, std::ios::binary) << entry.bytes;
        else if (entry.kind == a_directory)
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        else
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    }
    process_setup setup;
    setup.directory = directory;
    process_result result = run_wendok(row.arguments, setup);
    EXPECT_EQ(result.output, with_crlf(row.expected));
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.status, row.status);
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
    setup.columns = 80;
    setup.rows = 25;
    process_result result = run_wendok({}, setup);
    EXPECT_EQ(result.output, with_crlf(report("SRV?]0;pwned??1", 'B', "DCDDDCDBDCDADC")));
    EXPECT_EQ(result.status, 0);
}

INSTANTIATE_TEST_SUITE_P(rows, report_as_process, ::testing::ValuesIn(rows), row_name);
INSTANTIATE_TEST_SUITE_P(linux_rows, report_as_process, ::testing::ValuesIn(linux_rows), row_name);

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
