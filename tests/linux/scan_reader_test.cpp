// scan_reader_test.cpp: read_scan over scans build/ostrel saved of hostile trees: every directory's path back to its exact bytes, as the rows of the same run give them.
#include "survey/host/scan_reader.h"
#include "tests/linux/hostile_trees.h"
#include "tests/linux/json_paths.h"
#include "tests/support/ostrel_run.h"
#include "tests/support/trees.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <set>

namespace {

// The trees of long paths and names that are any bytes; the others hold
// nothing a scan could spell otherwise, and the deepest would make scans of
// hundreds of megabytes.
const std::set<std::string> named_trees = {"deep_255_byte_names_past_path_max", "backslashes_in_names",
                                           "every_byte_value_in_names", "names_with_blanks_newlines_and_invalid_utf8",
                                           "names_up_to_1024_bytes_on_fuse"};

std::vector<hostile_tree> trees_of_names(void)
{
    std::vector<hostile_tree> trees;
    std::copy_if(hostile_trees.begin(), hostile_trees.end(), std::back_inserter(trees),
                 [](const hostile_tree &tree) { return named_trees.count(tree.name) > 0; });
    return trees;
}

// What a row of a scan or of --rows says of a directory.
struct read_row {
    char drive;
    std::string path;
    size_t depth;
    uint64_t oldest_bytes;
    bool operator==(const read_row &other) const
    {
        return drive == other.drive && path == other.path && depth == other.depth &&
               oldest_bytes == other.oldest_bytes;
    }
};

std::ostream &operator<<(std::ostream &out, const read_row &row)
{
    return out << row.drive << " " << testing::PrintToString(row.path) << " " << row.depth << " "
               << row.oldest_bytes;
}

// Each row as read_scan hands it, its name where name_at says.
bool keep_row(void *context, const scanned_directory &directory)
{
    std::vector<read_row> &rows = *(std::vector<read_row> *)context;
    std::string path = directory.path;
    EXPECT_EQ(directory.name_at == 0, directory.depth == 0) << path;
    if (directory.name_at) {
        EXPECT_EQ(path.find('/', directory.name_at), std::string::npos) << path;
    }
    rows.push_back({(char)('A' - 1 + directory.drive), path, directory.depth, directory.table.bytes[0]});
    return true;
}

using hostile_tree_scan = hostile_tree_test;

TEST_P(hostile_tree_scan, reads_back_every_path_exactly)
{
    const hostile_tree &c = GetParam();
    std::string drives = with_tree(c.drives, tree), letters = drive_letters(c);
    std::string scan = make_temp_tree() + "/scan";
    process_result run = run_ostrel_with({"--rows", "--save=" + scan}, ostrel_environment(drives),
                                         letters + "\x1b");
    std::vector<read_row> expected, read;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        nlohmann::json row = nlohmann::json::parse(line);
        expected.push_back({row["drive"].get<std::string>()[0], exact_path(row, "path"), row["depth"].get<size_t>(),
                            row["bytes"][0].get<uint64_t>()});
    }
    scan_header header;
    bool sound = read_scan(scan.c_str(), &header, keep_row, &read);
    std::vector<std::string> directories;
    for (size_t i = 0; i < header.drive_count; i++)
        directories.push_back(header.directories[i]);
    free_scan_header(&header);
    remove_tree(scan.substr(0, scan.size() - 5));

    EXPECT_EQ(run.status, c.status) << run.errors;
    EXPECT_TRUE(sound);
    EXPECT_EQ(directories, drive_directories(drives));
    EXPECT_GT(expected.size(), 1u);
    EXPECT_EQ(read, expected);
}

INSTANTIATE_TEST_SUITE_P(trees, hostile_tree_scan, ::testing::ValuesIn(trees_of_names()), case_name());

}  // namespace
