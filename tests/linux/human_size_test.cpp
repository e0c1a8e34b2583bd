// human_size_test.cpp: human_size_text held to the real du -h over sparse files of chosen sizes, up to past 2^63 bytes.
#include "survey/host/report_text.h"
#include "tests/support/case_name.h"
#include "tests/support/process.h"
#include "tests/support/trees.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string.h>

namespace {

using ::operator<<;  // a row shows as its name

struct size_case {
    const char *name;
    uint64_t bytes;
    const char *shown;  // what du -h says of them, for the reader
};

using human_size = ::testing::TestWithParam<size_case>;

// The bytes in as many sparse files as they need (tmpfs takes 2^63-1 bytes
// in one), and du's total of them, its own apparent sizes, in the C locale's
// decimal point. Empty when /dev/shm does not hold such files.
std::string du_total(uint64_t bytes)
{
    std::string tree = make_temp_tree("/dev/shm");
    std::vector<std::string> command = {"/usr/bin/du", "--apparent-size", "-h", "-c"};
    bool made = true;
    uint64_t left = bytes;
    do {
        uint64_t size = left < (uint64_t)INT64_MAX ? left : (uint64_t)INT64_MAX;
        std::string file = tree + "/" + std::to_string(command.size());
        int fd = open(file.c_str(), O_WRONLY | O_CREAT, 0644);
        made = made && fd >= 0 && ftruncate(fd, (off_t)size) == 0;
        close(fd);
        command.push_back(file);
        left -= size;
    } while (left);
    process_result du = run_process(command, {"LC_ALL=C"}, "");
    remove_tree(tree);
    EXPECT_EQ(du.errors, "");
    std::vector<std::string> lines = lines_of(du.output);
    if (!made || du.status != 0 || lines.empty())
        return "";
    return lines.back().substr(0, lines.back().find('\t'));
}

TEST_P(human_size, is_what_du_shows)
{
    const size_case &c = GetParam();
    std::string du = du_total(c.bytes);
    if (du.empty())
        GTEST_SKIP() << "/dev/shm holds no sparse file of 2^63-1 bytes here";
    char text[human_size_columns + 1];
    int width = human_size_text(c.bytes, text);

    EXPECT_EQ(du, c.shown);
    EXPECT_EQ(std::string(text + human_size_columns - width), du);
    EXPECT_EQ(strlen(text), (size_t)human_size_columns) << "right-aligned: \"" << text << "\"";
    EXPECT_EQ(std::string(text, (size_t)(human_size_columns - width)),
              std::string((size_t)(human_size_columns - width), ' '));
}

const uint64_t K = 1024, M = K * K, G = M * K, T = G * K, E = T * K * K;

INSTANTIATE_TEST_SUITE_P(
    sizes, human_size,
    ::testing::Values(
        size_case{"nothing", 0, "0"}, size_case{"a_byte", 1, "1"}, size_case{"bytes_below_a_kilobyte", 1023, "1023"},
        size_case{"a_kilobyte", K, "1.0K"}, size_case{"a_byte_past_a_kilobyte_rounds_up", K + 1, "1.1K"},
        size_case{"just_below_two_kilobytes", 2 * K - 1, "2.0K"}, size_case{"tenths_up_to_ten", 10 * K - 1, "10K"},
        size_case{"ten_kilobytes", 10 * K, "10K"}, size_case{"past_ten_no_tenths", 10 * K + 1, "11K"},
        size_case{"the_widest_figure", 1023 * K, "1023K"},
        size_case{"rounded_up_into_the_next_power", 1023 * K + 1, "1.0M"},
        size_case{"a_byte_below_a_megabyte", M - 1, "1.0M"}, size_case{"a_megabyte", M, "1.0M"},
        size_case{"a_byte_past_a_megabyte", M + 1, "1.1M"}, size_case{"below_ten_megabytes", 10 * M - 1, "10M"},
        size_case{"ten_megabytes", 10 * M, "10M"}, size_case{"past_ten_megabytes", 10 * M + 1, "11M"},
        size_case{"below_ten_gigabytes", 10 * G - 1, "10G"}, size_case{"ten_gigabytes", 10 * G, "10G"},
        size_case{"past_ten_gigabytes", 10 * G + 1, "11G"},
        size_case{"nine_and_a_half_gigabytes", 9 * G + G / 2, "9.5G"},
        size_case{"a_terabyte_and_a_byte", T + 1, "1.1T"}, size_case{"a_byte_below_an_exabyte", E - 1, "1.0E"},
        size_case{"the_largest_file", (uint64_t)INT64_MAX, "8.0E"}, size_case{"two_to_the_63", 8 * E, "8.0E"},
        size_case{"two_of_the_largest_files", 2 * (uint64_t)INT64_MAX, "16E"}),
    case_name());

}  // namespace
