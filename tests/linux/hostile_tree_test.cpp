// hostile_tree_test.cpp: whole runs over hostile trees: every byte counted once, on its own volume, against find's own sum, and each directory's rows by each clock and size against find's.
#include "tests/linux/hostile_trees.h"
#include "tests/linux/json_paths.h"
#include "tests/linux/temp_tree_test.h"
#include "tests/support/case_name.h"
#include "tests/support/local_time.h"
#include "tests/support/ostrel_run.h"
#include "tests/support/trees.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <math.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include <set>
#include <sstream>
#include <tuple>
#include <utility>

namespace {

// A byte count as the figure column shows it, right-aligned in 11 columns.
std::string figure(uint64_t bytes)
{
    std::string text = report_figure(bytes);
    return std::string(text.size() < 11 ? 11 - text.size() : 0, ' ') + text;
}

using hostile_tree_run = hostile_tree_test;

TEST_P(hostile_tree_run, counts_every_byte_once)
{
    const hostile_tree &c = GetParam();
    std::string drives = with_tree(c.drives, tree), letters = drive_letters(c);
    process_setup setup;
    setup.open_files = c.descriptors;
    setup.stack_kilobytes = c.stack_kilobytes;
    // Root reads every directory, so as root the program runs as nobody.
    bool as_nobody = c.need == needs_other_user && geteuid() == 0;

    std::vector<std::string> expected = report_1990();
    std::map<int, std::string> figures;
    uint64_t total = 0;
    for (const auto &row : c.bytes) {
        figures[row.first] = figure(row.second);
        total += row.second;
    }
    set_figures(expected, figures, figure(total));
    std::string &volumes = report_line(expected, volumes_row);
    volumes = "Volumes scanned: ";
    for (char letter : letters)
        volumes += std::string(volumes.size() > 17 ? "," : " ") + letter;
    // The walk's own runs with 1, 2 and 8 threads walk as the test's user:
    // a tree that another user reads otherwise is walked with each here.
    std::vector<std::string> thread_counts = {""};
    if (c.need == needs_other_user)
        thread_counts = {"1", "2", "8"};
    for (const std::string &threads : thread_counts) {
        SCOPED_TRACE("OSTREL_THREADS=" + threads);
        process_result run = run_ostrel_with({}, ostrel_environment(drives, {"OSTREL_THREADS=" + threads}),
                                             letters + "\x1b", as_nobody, setup);
        EXPECT_EQ(run.output, joined(expected));
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.errors, with_tree(c.errors, tree));
    }
    if (c.find_agrees) {
        EXPECT_EQ(find_sum(drive_directories(drives)).first, total) << "find's sum over the same tree";
    }
}

INSTANTIATE_TEST_SUITE_P(trees, hostile_tree_run, ::testing::ValuesIn(hostile_trees), case_name());

// ---- Each directory's rows, by each clock and size, against find

// What the rows run with besides --rows: the clock that dates a file (the
// letter of find's %T, %A or %C) and whether it counts allocated space.
// What find leaves out to match an exclusion: a test of find's own ("-name",
// "-path", or "-type d -name" for directories only) and its pattern, "{}"
// standing for the drive's directory.
struct row_options {
    const char *name;
    std::vector<std::string> options;
    int clock;  // 0 modification, 1 access, 2 status change
    bool allocated;
    std::vector<std::string> find_prunes = {};
};

const row_options row_option_sets[] = {{"modification", {}, 0, false},
                                       {"access", {"--time=atime"}, 1, false},
                                       {"status_change", {"--time=status"}, 2, false},
                                       {"allocated_space", {"--disk-usage"}, 0, true},
                                       {"excluding_names", {"--exclude=s*", "--exclude", "?"}, 0, false,
                                        {"-name", "s*", "-name", "?"}},
                                       {"excluding_paths", {"--exclude=*/f", "--exclude=a/a"}, 0, false,
                                        {"-path", "{}/*/f", "-path", "{}/a/a"}},
                                       {"excluding_directories", {"--exclude=s*/", "--exclude", "?/", "--exclude=*_/"},
                                        0, false,
                                        {"-type d -name", "s*", "-type d -name", "?", "-type d -name", "*_"}}};

// Rows down to this depth; below it each directory adds to its ancestor there.
const int rows_depth = 3;

// A file as find tells it: its inode, sizes and times, and for one of
// several links the directory it is in.
struct found_file {
    uint64_t device, inode, links, size, blocks;
    int64_t times[3];
    std::string directory;  // "" for a file of one link
};

// Every file below `directory` (itself included), not crossing into
// another file system. Records end in NUL, so that no name can split one.
// With `prunes` (pairs of a test, its words apart by blanks, and its
// pattern, "{}" for `root`), what any of them matches below `directory` is
// left out, and all below it.
std::vector<found_file> find_files(const std::string &directory, const std::vector<std::string> &prunes = {},
                                   const std::string &root = "")
{
    const char *fields = "%D %i %n %s %b %T@ %A@ %C@ ";
    std::string single = std::string(fields) + "-\\0", linked = std::string(fields) + "+%h\\0";
    std::vector<std::string> command = {"/usr/bin/find", directory, "-mindepth", "1", "-xdev"};
    if (!prunes.empty()) {
        command.push_back("(");
        for (size_t i = 0; i + 1 < prunes.size(); i += 2) {
            if (i)
                command.push_back("-o");
            std::istringstream test(prunes[i]);
            for (std::string word; test >> word;)
                command.push_back(word);
            command.push_back(with_tree(prunes[i + 1], root));
        }
        for (const char *word : {")", "-prune", "-o"})
            command.push_back(word);
    }
    for (const char *word : {"-not", "-type", "d", "(", "-links", "1", "-printf"})
        command.push_back(word);
    command.push_back(single);
    for (const char *word : {"-o", "-printf"})
        command.push_back(word);
    command.push_back(linked);
    command.push_back(")");
    std::string output = run_process(command, {}, "").output;
    std::vector<found_file> files;
    for (size_t at = 0, end; (end = output.find('\0', at)) != std::string::npos; at = end + 1) {
        std::string record = output.substr(at, end - at);
        std::istringstream in(record);
        found_file file;
        std::string times[3];
        in >> file.device >> file.inode >> file.links >> file.size >> file.blocks >> times[0] >> times[1] >> times[2];
        for (int i = 0; i < 3; i++)
            file.times[i] = (int64_t)floor(strtod(times[i].c_str(), nullptr));
        in.get();  // the blank before the mark
        bool linked = in.get() == '+';
        std::getline(in, file.directory, '\0');
        if (!linked)
            file.directory.clear();
        files.push_back(file);
    }
    return files;
}

// The report's row of a file dated `seconds`: the first whose Ending date,
// so many days before the clock, is on or before the file's local date.
int row_of(int64_t seconds)
{
    static const int days[12] = {0, 7, 14, 21, 28, 60, 90, 180, 270, 365, 730, 1095};
    for (int i = 0; i < 12; i++)
        if (local_day_of(seconds) >= local_day_of(test_clock() - (int64_t)days[i] * 86400))
            return i;
    return 12;
}

// A directory of a row: its drive's order in the run and its names below
// the drive's directory.
struct row_place {
    size_t drive;
    std::vector<std::string> names;
};

std::vector<std::string> names_below(const std::string &root, const std::string &path)
{
    std::vector<std::string> names;
    for (size_t at = root.size(); at < path.size();) {
        size_t end = path.find('/', at + 1);
        if (end == std::string::npos)
            end = path.size();
        names.push_back(path.substr(at + 1, end - at - 1));
        at = end;
    }
    return names;
}

TEST_P(hostile_tree_run, rows_agree_with_find_by_each_clock_and_size)
{
    const hostile_tree &c = GetParam();
    if (!c.find_agrees)
        GTEST_SKIP() << "find does not count this tree as the walk does";
    std::string drives = with_tree(c.drives, tree), letters = drive_letters(c);
    std::vector<std::string> roots;
    for (const drive_item &item : drive_items(drives))
        roots.push_back(item.directory);
    process_setup setup;
    setup.open_files = c.descriptors;
    setup.stack_kilobytes = c.stack_kilobytes;

    for (const row_options &o : row_option_sets) {
        // A tree served slowly is there for the threads, whom the options
        // do not change: its rows are held to find's once.
        if (c.slow && &o != row_option_sets)
            break;
        // find once for each directory the rows name, as this run leaves things out.
        std::map<std::string, std::vector<found_file>> found;
        SCOPED_TRACE(o.name);
        std::vector<std::string> arguments = {"--rows", "--max-depth=" + std::to_string(rows_depth)};
        arguments.insert(arguments.end(), o.options.begin(), o.options.end());
        process_result run = run_ostrel_with(arguments, ostrel_environment(drives), letters + "\x1b", false, setup);
        EXPECT_EQ(run.status, c.status);
        std::vector<nlohmann::json> rows;
        std::istringstream lines(run.output);
        for (std::string line; std::getline(lines, line);) {
            rows.push_back(nlohmann::json::parse(line, nullptr, false));
            ASSERT_FALSE(rows.back().is_discarded()) << line;
        }
        // The walk's order, children before their parent, tells which link
        // of a file it met first: of two directories, an ancestor comes
        // first, else the one below the earlier of the two siblings on the
        // way to each, and an earlier drive before a later one.
        std::map<std::pair<size_t, std::vector<std::string>>, size_t> ended_at;
        std::vector<row_place> places;
        for (const nlohmann::json &row : rows) {
            size_t drive = letters.find(row["drive"].get<std::string>());
            ASSERT_LT(drive, roots.size()) << row;
            std::vector<std::string> names = names_below(roots[drive], exact_path(row, "path"));
            ASSERT_EQ(row["depth"], names.size()) << row;
            ended_at[{drive, names}] = places.size();
            places.push_back(row_place{drive, names});
        }
        auto met_before = [&](const row_place &a, const row_place &b) {
            if (a.drive != b.drive)
                return a.drive < b.drive;
            size_t shared = 0;
            while (shared < a.names.size() && shared < b.names.size() && a.names[shared] == b.names[shared])
                shared++;
            if (shared == a.names.size() || shared == b.names.size())
                return a.names.size() < b.names.size();
            std::vector<std::string> to_a(a.names.begin(), a.names.begin() + (long)shared + 1),
                to_b(b.names.begin(), b.names.begin() + (long)shared + 1);
            return ended_at[{a.drive, to_a}] < ended_at[{b.drive, to_b}];
        };
        // Each file of several links at the first of its links the walk
        // meets, the directory taken no deeper than the rows go.
        for (size_t drive = 0; drive < roots.size(); drive++)
            if (!found.count(roots[drive]))
                found[roots[drive]] = find_files(roots[drive], o.find_prunes, roots[drive]);
        std::map<std::pair<uint64_t, uint64_t>, row_place> counted_at;
        for (size_t drive = 0; drive < roots.size(); drive++)
            for (const found_file &file : found[roots[drive]]) {
                if (file.links < 2)
                    continue;
                std::vector<std::string> names = names_below(roots[drive], file.directory);
                if (names.size() > (size_t)rows_depth)
                    names.resize(rows_depth);
                row_place place{drive, names};
                auto known = counted_at.find({file.device, file.inode});
                if (known == counted_at.end())
                    counted_at.insert({{file.device, file.inode}, place});
                else if (met_before(place, known->second))
                    known->second = place;
            }
        for (size_t i = 0; i < rows.size(); i++) {
            const nlohmann::json &row = rows[i];
            const row_place &place = places[i];
            std::string path = exact_path(row, "path");
            if (!found.count(path))
                found[path] = find_files(path, o.find_prunes, roots[place.drive]);
            uint64_t bytes[13] = {}, files[13] = {};
            std::set<std::pair<uint64_t, uint64_t>> seen;
            for (const found_file &file : found[path]) {
                if (file.links > 1) {
                    const row_place &at = counted_at.at({file.device, file.inode});
                    bool below = at.drive == place.drive && at.names.size() >= place.names.size() &&
                                 std::equal(place.names.begin(), place.names.end(), at.names.begin());
                    if (!below || !seen.insert({file.device, file.inode}).second)
                        continue;
                }
                int bucket = row_of(file.times[o.clock]);
                bytes[bucket] += o.allocated ? file.blocks * 512 : file.size;
                files[bucket]++;
            }
            EXPECT_EQ(row["bytes"], nlohmann::json(bytes)) << path;
            EXPECT_EQ(row["files"], nlohmann::json(files)) << path;
            if (c.status == 0) {
                EXPECT_EQ(row["complete"], true) << path;
            }
        }
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(places.back().names.size(), 0u) << "the last row is the last drive's root";
        bool roots_complete = true;
        for (size_t i = 0; i < rows.size(); i++)
            if (places[i].names.empty())
                roots_complete = roots_complete && rows[i]["complete"] == true;
        EXPECT_EQ(roots_complete, c.status == 0) << "a drive's root row is complete when all of it was read";
    }
}

// tmpfs takes sparse files up to the largest 64-bit signed size: three of
// them pass 2^64 bytes, which must neither wrap nor overrun the date.
TEST(huge_sparse_files, saturate_and_show_hashes)
{
    if (access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no /dev/shm here";
    std::string tree = make_temp_tree("/dev/shm");
    bool made = true;
    for (const char *name : {"/a", "/b", "/c"}) {
        int fd = open((tree + name).c_str(), O_WRONLY | O_CREAT, 0644);
        made = made && fd >= 0 && ftruncate(fd, INT64_MAX) == 0;
        close(fd);
        set_modified(tree + name, test_clock());
    }
    process_result run = run_ostrel("C=" + tree, "c");
    remove_tree(tree);
    if (!made)
        GTEST_SKIP() << "/dev/shm takes no file of 2^63-1 bytes here";

    std::vector<std::string> expected = report_1990();
    set_figures(expected, {}, "");
    for (int row : {5, 19})
        expected[row - 1] = expected[row - 1].substr(0, 24) + "#################";
    report_line(expected, volumes_row) = "Volumes scanned:  C";
    EXPECT_EQ(run.output, joined(expected));
}

// On a terminal the refresh after each directory paints what changed, and
// the walk's deepest level, the one the stack ran out at, refreshes too:
// what is kept below the last level holds the painting as well as the
// search. The walk stops short (exit status 2), never in a crash.
TEST(deep_tree_on_a_terminal, runs_out_of_stack_and_stops_short)
{
    std::string tree = make_temp_tree();
    make_deep_chain(tree, "a", 20000, "f", 0, test_clock());
    process_setup setup;
    on_a_report_terminal(setup);
    setup.stack_kilobytes = 32;
    // The drive, a key for the message, and a digit to end the run.
    process_result run = run_ostrel_with({}, ostrel_environment("C=" + tree), "c 1", false, setup);
    remove_tree(tree);

    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.errors, "ostrel: '" + tree + "' could not be surveyed completely for lack of memory\n");
    EXPECT_TRUE(run.modes_kept);
}

// Under a limit of address space (ulimit -v) a deep walk either ends or
// stops short for lack of memory, never in a crash, whatever the limit and
// the threads; a larger limit never does worse, and a generous one walks it
// all. The walk's stack is mapped whole when the program starts, so that
// the stack check can trust it: the main thread's, grown page by page,
// could fail to grow past every check.
TEST(deep_chain_under_a_limit_of_address_space, ends_or_stops_short_never_crashes)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own reservations of address space do not hold under a limit of it";
#endif
    std::string tree = make_temp_tree();
    make_deep_chain(tree + "/c", "a", 40000, "f", 1, test_clock());
    const std::string short_of_memory =
        "ostrel: '" + tree + "/c' could not be surveyed completely for lack of memory\n";
    for (const char *threads : {"1", "8"}) {
        int last = 2;
        for (int megabytes : {6, 11, 16, 100, 300}) {
            process_setup setup;
            setup.address_space_kilobytes = megabytes << 10;
            process_result run = run_process({ostrel_binary, "--json", tree + "/c"},
                                             ostrel_environment("", {std::string("OSTREL_THREADS=") + threads}), "",
                                             setup);
            SCOPED_TRACE(std::to_string(megabytes) + " MB, " + threads + " threads");
            EXPECT_TRUE(run.status == 0 || run.status == 2) << run.status << run.errors;
            EXPECT_EQ(run.errors, run.status == 2 ? short_of_memory : "");
            EXPECT_LE(run.status, last) << "a larger limit did worse";
            if (megabytes >= 100) {
                EXPECT_EQ(run.status, 0);
            }
            last = run.status;
        }
    }
    remove_tree(tree);
}

}  // namespace
