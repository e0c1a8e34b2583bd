// rotation_report_test.cpp: Wendok's output and exit status for each ORVK.TDX, on both backends.
#include "rotation/rotation_schedule.h"
#include "tests/rotation/rotation_rows.h"
#include "tests/support/machine_test.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

struct process_result {
    std::string out, err;
    int status;
};

std::string read_all(int fd)
{
    std::string bytes;
    char chunk[4096];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, (size_t)got);
    close(fd);
    return bytes;
}

// build/wendok started in `directory` with no input, its output and errors captured.
process_result run_wendok(const std::string &directory, const std::vector<std::string> &arguments)
{
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        return {"", "pipe failed", -1};
    pid_t child = fork();
    if (child == 0) {
        int input = open("/dev/null", O_RDONLY);
        dup2(input, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        std::vector<char *> argv{(char *)WENDOK_PATH};
        for (const std::string &argument : arguments)
            argv.push_back((char *)argument.c_str());
        argv.push_back(nullptr);
        if (chdir(directory.c_str()) == 0)
            execv(WENDOK_PATH, argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    process_result result{read_all(out[0]), read_all(err[0]), -1};
    int status = 0;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    return result;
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
    process_result result = run_wendok(directory, row.arguments);
    EXPECT_EQ(result.out, with_crlf(row.expected));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, row.status);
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
