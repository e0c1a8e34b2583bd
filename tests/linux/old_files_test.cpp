// old_files_test.cpp: --files and -0 held to a walk of the test's own over the hostile trees and a tree of dated files, the listing's figures for any age, the paths fed to tar and rsync, and cutoffs at the edges of a day and across daylight saving.
#include "tests/linux/hostile_trees.h"
#include "tests/linux/temp_tree_test.h"
#include "tests/support/case_name.h"
#include "tests/support/local_time.h"
#include "tests/support/ostrel_run.h"
#include "tests/support/process.h"
#include "tests/support/trees.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using ::operator<<;  // a row shows as its name

// ---- The reference: a walk of the test's own

// How the program is told to date, size and leave out files.
struct walk_rules {
    bool accessed;         // dated by the last read (--time=atime), else by the last write
    bool allocated;        // sized by the blocks it holds (--disk-usage)
    std::string excluded;  // a pattern of names left out (--exclude), or ""
};

struct reference_file {
    std::string path;
    uint64_t size;
    int64_t time;
};

struct reference_walk {
    std::vector<reference_file> files;  // in the walk's order
    std::vector<std::string> unread;    // directories not read whole
};

// An open interrupted, or that the file system asks to have made again,
// is made again: four tries in all, as the program makes them.
int open_directory(int parent, const std::string &name)
{
    int fd = -1;
    for (int tries = 0; tries < 4; tries++) {
        fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 || (errno != EINTR && errno != EAGAIN))
            break;
    }
    return fd;
}

// The directory open on `fd`: its entries in the order readdir gives them,
// its files counted as they come (a file of several links at the first
// link met in the whole run), then each of its subdirectories in the same
// order, depth first; nothing on another mount, no link followed. A name
// longer than the 1,024 bytes a search record holds is passed over and
// leaves its directory unread, as the program passes it.
void walk_below(int fd, const std::string &path, uint64_t mount, const walk_rules &rules,
                std::set<std::pair<uint64_t, uint64_t>> &met, reference_walk &walk)
{
    DIR *listing = fdopendir(fd);
    if (!listing) {
        close(fd);
        walk.unread.push_back(path);
        return;
    }
    bool unread = false;
    std::vector<std::string> below;
    while (dirent *entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (name.size() > 1024) {
            unread = true;
            continue;
        }
        if (!rules.excluded.empty() && fnmatch(rules.excluded.c_str(), name.c_str(), 0) == 0)
            continue;
        struct statx status;
        if (statx(dirfd(listing), name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_MNT_ID,
                  &status) != 0) {
            unread = unread || errno != ENOENT;
            continue;
        }
        if (status.stx_mnt_id != mount)
            continue;
        if (S_ISDIR(status.stx_mode)) {
            below.push_back(name);
            continue;
        }
        uint64_t device = makedev(status.stx_dev_major, status.stx_dev_minor);
        if (status.stx_nlink > 1 && !met.insert({device, status.stx_ino}).second)
            continue;
        walk.files.push_back({path + "/" + name, rules.allocated ? status.stx_blocks * 512 : status.stx_size,
                              rules.accessed ? status.stx_atime.tv_sec : status.stx_mtime.tv_sec});
    }
    for (const std::string &name : below) {
        int inside = open_directory(dirfd(listing), name);
        if (inside < 0)
            walk.unread.push_back(path + "/" + name);
        else
            walk_below(inside, path + "/" + name, mount, rules, met, walk);
    }
    closedir(listing);
    if (unread)
        walk.unread.push_back(path);
}

// The walk of `roots` in order, in a child process: as nobody when
// `as_nobody`, so that it reads what the program run as nobody reads, and
// a process of its own, as a file system that refuses the first opens of
// each process needs. Each file a record "f SIZE TIME PATH", each unread
// directory "u PATH", each ended by a NUL.
reference_walk walk_reference(const std::vector<std::string> &roots, const walk_rules &rules, bool as_nobody)
{
    process_result child = run_in_child([&] {
        struct passwd *nobody = getpwnam("nobody");
        if (as_nobody &&
            (!nobody || setgroups(0, 0) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0))
            _exit(1);
        reference_walk walk;
        std::set<std::pair<uint64_t, uint64_t>> met;
        for (const std::string &root : roots) {
            struct statx status;
            int fd = open_directory(AT_FDCWD, root);
            if (fd < 0 || statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &status) != 0)
                walk.unread.push_back(root);
            else
                walk_below(fd, root, status.stx_mnt_id, rules, met, walk);
        }
        std::string records;
        for (const reference_file &file : walk.files)
            records += "f " + std::to_string(file.size) + " " + std::to_string(file.time) + " " + file.path + '\0';
        for (const std::string &path : walk.unread)
            records += "u " + path + '\0';
        fwrite(records.data(), 1, records.size(), stdout);
    });
    EXPECT_EQ(child.status, 0) << "the reference's walk";
    reference_walk walk;
    const std::string &out = child.output;
    for (size_t at = 0, end; (end = out.find('\0', at)) != std::string::npos; at = end + 1) {
        if (out[at] == 'u') {
            walk.unread.push_back(out.substr(at + 2, end - at - 2));
            continue;
        }
        size_t time_at = out.find(' ', at + 2) + 1, path_at = out.find(' ', time_at) + 1;
        walk.files.push_back({out.substr(path_at, end - path_at), strtoull(out.c_str() + at + 2, 0, 10),
                              strtoll(out.c_str() + time_at, 0, 10)});
    }
    return walk;
}

void use_zone(const char *zone)
{
    setenv("TZ", zone, 1);
    tzset();
}

// The days an age stands for, read here on its own: a row's name its row's
// ("1d" is the row that ends today: none), anything else N of its unit.
uint32_t days_of(const std::string &age)
{
    static const std::map<std::string, uint32_t> rows = {{"1d", 0},   {"1w", 7},   {"2w", 14},  {"3w", 21},
                                                         {"4w", 28},  {"2m", 60},  {"3m", 90},  {"2q", 180},
                                                         {"3q", 270}, {"1y", 365}, {"2y", 730}, {"3y", 1095}};
    static const std::map<char, uint32_t> units = {{'d', 1}, {'w', 7}, {'m', 30}, {'q', 90}, {'y', 365}};
    auto row = rows.find(age);
    if (row != rows.end())
        return row->second;
    return (uint32_t)std::stoul(age.substr(0, age.size() - 1)) * units.at(age.back());
}

// The cutoff: the local date of the instant so many whole days of seconds
// before the clock, under the zone TZ names.
local_day cutoff_of(int64_t clock, const std::string &age)
{
    return local_day_of(clock - (int64_t)days_of(age) * 86400);
}

std::string date_text(const local_day &day)
{
    char text[16];
    snprintf(text, sizeof text, "%04d-%02d-%02d", std::get<0>(day), std::get<1>(day), std::get<2>(day));
    return text;
}

// The files of a walk whose own local date is before the cutoff, in its order.
std::vector<reference_file> old_files(const reference_walk &walk, const local_day &cutoff)
{
    std::vector<reference_file> old;
    for (const reference_file &file : walk.files)
        if (local_day_of(file.time) < cutoff)
            old.push_back(file);
    return old;
}

// What --files writes of them, a line each: size, date and the path, each
// control byte shown as "?".
std::string listed_lines(const std::vector<reference_file> &files)
{
    std::string text;
    for (const reference_file &file : files) {
        std::string shown = file.path;
        for (char &byte : shown)
            if ((unsigned char)byte < 32 || byte == 127)
                byte = '?';
        text += std::to_string(file.size) + "\t" + date_text(local_day_of(file.time)) + "\t" + shown + "\n";
    }
    return text;
}

// What -0 writes of them: each path as it is, and a NUL.
std::string null_paths(const std::vector<reference_file> &files)
{
    std::string text;
    for (const reference_file &file : files)
        text += file.path + '\0';
    return text;
}

// A record as a failure shows it, each byte that would not show escaped.
std::string escaped(const std::string &text)
{
    std::string shown;
    for (unsigned char byte : text) {
        char hex[8];
        snprintf(hex, sizeof hex, "\\x%02x", byte);
        shown += byte < 32 || byte >= 127 ? hex : std::string(1, (char)byte);
    }
    return shown;
}

// Success when `got` is `expected`; else the first record, ended by `end`,
// at which they part, and how many each holds: a readable diff of outputs
// of twenty thousand lines.
::testing::AssertionResult same_records(const std::string &got, const std::string &expected, char end)
{
    if (got == expected)
        return ::testing::AssertionSuccess();
    auto split = [end](const std::string &text) {
        std::vector<std::string> records;
        for (size_t at = 0, stop; at < text.size(); at = stop + 1) {
            stop = text.find(end, at);
            if (stop == std::string::npos)
                stop = text.size();
            records.push_back(text.substr(at, stop - at));
        }
        return records;
    };
    std::vector<std::string> have = split(got), want = split(expected);
    size_t at = 0;
    while (at < have.size() && at < want.size() && have[at] == want[at])
        at++;
    return ::testing::AssertionFailure() << "record " << at << " of " << have.size() << " (expected " << want.size()
                                         << "):\n  got      " << (at < have.size() ? escaped(have[at]) : "(none)")
                                         << "\n  expected " << (at < want.size() ? escaped(want[at]) : "(none)");
}

// The sum of the sizes --files lists, and how many lines it has.
std::pair<uint64_t, uint64_t> listed_sum(const std::string &listed)
{
    std::pair<uint64_t, uint64_t> sum = {0, 0};
    for (const std::string &line : lines_of(listed)) {
        sum.first += strtoull(line.c_str(), 0, 10);
        sum.second++;
    }
    return sum;
}

std::pair<uint64_t, uint64_t> reference_sum(const std::vector<reference_file> &files)
{
    std::pair<uint64_t, uint64_t> sum = {0, 0};
    for (const reference_file &file : files)
        sum = {sum.first + file.size, sum.second + 1};
    return sum;
}

// The listing's old bytes and files of the one directory of `--json
// --max-depth=0` (none listed: 0 and 0), and its cutoff.
std::pair<uint64_t, uint64_t> json_listing(const process_result &run, std::string &before)
{
    nlohmann::json report = nlohmann::json::parse(run.output, nullptr, false);
    EXPECT_FALSE(report.is_discarded()) << run.output;
    if (report.is_discarded())
        return {0, 0};
    const nlohmann::json &listing = report["older_than"];
    before = listing["before"];
    if (listing["directories"].empty())
        return {0, 0};
    EXPECT_EQ(listing["directories"].size(), 1u);
    return {listing["directories"][0]["bytes"], listing["directories"][0]["files"]};
}

// ---- The hostile trees

// Every hostile tree but the chains thousands of levels deep, whose paths
// of many kilobytes each add nothing to the 17 levels past PATH_MAX, and
// would have the reference hold a descriptor for each level.
std::vector<hostile_tree> listed_trees(void)
{
    std::vector<hostile_tree> trees;
    for (const hostile_tree &tree : hostile_trees)
        if (strncmp(tree.name, "deep_2500_", 10) != 0 && strncmp(tree.name, "deep_20000_", 11) != 0)
            trees.push_back(tree);
    return trees;
}

using old_files_of_hostile_trees = hostile_tree_test;

TEST_P(old_files_of_hostile_trees, are_those_of_the_reference_in_its_order)
{
    const hostile_tree &c = GetParam();
    std::string drives = with_tree(c.drives, tree);
    std::vector<std::string> roots = drive_directories(drives);
    // The trees' files are dated 10 December 1990 (some 1985, 1969 and
    // 2150), their links and FIFOs as they were made: 100 days before a
    // clock 400 days from now is after all but 2150's.
    const int64_t year_on = time(0) + 400 * 86400;
    bool as_nobody = c.need == needs_other_user && geteuid() == 0;
    process_setup setup;
    setup.open_files = c.descriptors;
    setup.stack_kilobytes = c.stack_kilobytes;
    reference_walk walk = walk_reference(roots, walk_rules{false, false, ""}, as_nobody);
    EXPECT_EQ(walk.unread.empty(), c.status == 0) << "the reference reads what the program reads";
    use_zone(scenario_zone);
    std::vector<reference_file> old = old_files(walk, cutoff_of(year_on, "100d"));
    ASSERT_FALSE(old.empty());

    for (bool null : {false, true}) {
        SCOPED_TRACE(null ? "-0" : "--files");
        std::vector<std::string> arguments = {"--older-than=100d", "--files"};
        if (null)
            arguments.push_back("-0");
        process_result run = run_ostrel_with(arguments, ostrel_environment(drives, {}, year_on),
                                             drive_letters(c) + "\x1b", as_nobody, setup);
        EXPECT_TRUE(same_records(run.output, null ? null_paths(old) : listed_lines(old), null ? '\0' : '\n'));
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.errors, with_tree(c.errors, tree));
    }
}

INSTANTIATE_TEST_SUITE_P(trees, old_files_of_hostile_trees, ::testing::ValuesIn(listed_trees()), case_name());

// ---- A tree of dated files, at every age

// 47 years of 365 days after noon of 1 January 1980: 47y's cutoff is that
// day, 46y's the last day of 1980, 48y's in 1979 (1 January).
int64_t dated_clock(void)
{
    return local_noon(1980, 1, 1) + 47LL * 365 * 86400;
}

struct dated_file {
    const char *path;  // below the tree
    uint64_t size;
    int64_t written, read;  // modification and access times
    bool data;              // its bytes written, so that it holds blocks; else sparse
};

// Noon of local dates before 1980 and after 2107, which the report's rows
// hold to their years, and of days so many before the clock, between the
// rows' edges; names of a newline, a tab and bytes no part of UTF-8; a
// file of three links, the first the walk meets made last.
std::vector<dated_file> dated_files(void)
{
    const int64_t clock = dated_clock();
    auto ago = [clock](int days) { return clock - (int64_t)days * 86400; };
    return {
        {"c/1920/old", 1000, local_noon(1920, 1, 1), ago(1), false},
        {"c/apollo", 2000, local_noon(1969, 7, 20), ago(3), false},
        {"c/a/eve_of_1980", 4000, local_noon(1979, 12, 31), ago(400), false},
        {"c/a/first_of_1980", 5000, local_noon(1980, 1, 1), ago(1), true},
        {"c/far", 8000, local_noon(2150, 1, 1), ago(1), false},
        {"c/recent/2_days", 16000, ago(2), local_noon(1969, 7, 20), false},
        {"c/recent/3_days", 32000, ago(3), ago(3), true},
        {"c/recent/10_days", 64000, ago(10), ago(10), false},
        {"c/b/50_days", 128000, ago(50), ago(1), false},
        {"c/b/150_days", 256000, ago(150), ago(150), true},
        {"c/b/one", 512000, ago(390), ago(390), false},
        {"c/new\nline/tab\there", 1024000, ago(500), ago(500), true},
        {"c/\xff\xfe invalid", 2048000, ago(1500), ago(1500), false},
        {"c/b/b", 4096000, ago(2200), ago(2200), false},
    };
}

void write_bytes(const std::string &path, const std::string &bytes)
{
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != (ssize_t)bytes.size())
        abort();
    close(fd);
}

// The dated tree below `tree`/c; the files' times set after their bytes
// are written.
void make_dated_tree(const std::string &tree)
{
    for (const dated_file &file : dated_files()) {
        std::string path = tree + "/" + file.path;
        make_file(path, file.size, file.written);
        if (file.data)
            write_bytes(path, std::string(file.size, 'x'));
        struct timespec times[2] = {{(time_t)file.read, 0}, {(time_t)file.written, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    link((tree + "/c/b/one").c_str(), (tree + "/c/a/one_again").c_str());
    link((tree + "/c/b/one").c_str(), (tree + "/c/one_at_the_top").c_str());
}

// 17 months into the years a packed date holds: the rows 2y and 3y end
// before 1980, and the dates held to its first day are old by their own.
int64_t clock_of_1981(void)
{
    return local_noon(1981, 6, 1);
}

struct age_case {
    const char *name;
    const char *age;
    uint64_t old_files;  // how many of the tree's 14 files are old, counted here by hand
    int64_t (*clock)(void) = dated_clock;
};

using old_files_by_age = temp_tree_test<age_case>;

// --files and -0 are the reference's old files; the sizes --files lists
// add up to the listing's old bytes and files, byte for byte, and so do
// the reference's.
TEST_P(old_files_by_age, are_those_of_the_reference_and_add_up_to_the_listing)
{
    const age_case &c = GetParam();
    make_dated_tree(tree);
    const int64_t clock = c.clock();
    std::vector<std::string> environment = ostrel_environment("", {}, clock);
    reference_walk walk = walk_reference({tree + "/c"}, walk_rules{false, false, ""}, false);
    use_zone(scenario_zone);
    local_day cutoff = cutoff_of(clock, c.age);
    std::vector<reference_file> old = old_files(walk, cutoff);
    EXPECT_EQ(old.size(), c.old_files) << "the reference's own count, before " << date_text(cutoff);

    std::string age = std::string("--older-than=") + c.age;
    process_result listed = run_ostrel_with({age, "--files", tree + "/c"}, environment, "");
    process_result null = run_ostrel_with({age, "--files", "-0", tree + "/c"}, environment, "");
    process_result json = run_ostrel_with({age, "--json", "--max-depth=0", tree + "/c"}, environment, "");
    for (const process_result *run : {&listed, &null, &json}) {
        EXPECT_EQ(run->status, 0);
        EXPECT_EQ(run->errors, "");
    }
    EXPECT_TRUE(same_records(listed.output, listed_lines(old), '\n'));
    EXPECT_TRUE(same_records(null.output, null_paths(old), '\0'));
    std::string before;
    std::pair<uint64_t, uint64_t> listing = json_listing(json, before);
    EXPECT_EQ(before, date_text(cutoff));
    EXPECT_EQ(listed_sum(listed.output), listing) << "--files against the listing";
    EXPECT_EQ(reference_sum(old), listing) << "the reference against the listing";
}

// 7d is the row 1w by its days, and must list what 1w lists; 2d, 100d,
// 400d and 5y lie between rows, 1d and 2y are rows; 46y, 47y and 48y end
// on either side of 1 January 1980, and 100y before 1969. In 1981 the
// rows 2y and 3y (1095d by its days) end before 1980, as 729d does: the
// files of 1920 and 1969 are old by any of them.
const age_case age_cases[] = {
    {"row_1d_today", "1d", 13},
    {"two_days", "2d", 12},
    {"seven_days", "7d", 11},
    {"row_1w", "1w", 11},
    {"a_hundred_days", "100d", 9},
    {"four_hundred_days", "400d", 7},
    {"row_2y", "2y", 6},
    {"five_years", "5y", 5},
    {"46_years_the_last_day_of_1980", "46y", 4},
    {"47_years_the_first_day_of_1980", "47y", 3},
    {"48_years_the_first_day_of_1979", "48y", 2},
    {"a_hundred_years", "100y", 1},
    {"729_days_in_1981", "729d", 2, clock_of_1981},
    {"row_2y_in_1981", "2y", 2, clock_of_1981},
    {"days_of_row_3y_in_1981", "1095d", 2, clock_of_1981},
};

INSTANTIATE_TEST_SUITE_P(ages, old_files_by_age, ::testing::ValuesIn(age_cases), case_name());

struct option_case {
    const char *name;
    std::vector<std::string> options;  // "{}" for the tree
    walk_rules rules;
    const char *output;  // the file --output writes, "{}" for the tree; "" for standard output
};

using old_files_by_option = temp_tree_test<option_case>;

// Each a year and 35 days on: dated by the last read, sized by the blocks
// held, the directory b and the file b left out, written to a file.
TEST_P(old_files_by_option, are_those_of_the_reference_so_dated_sized_and_left_out)
{
    const option_case &c = GetParam();
    make_dated_tree(tree);
    const int64_t clock = dated_clock();
    reference_walk walk = walk_reference({tree + "/c"}, c.rules, false);
    use_zone(scenario_zone);
    std::vector<reference_file> old = old_files(walk, cutoff_of(clock, "400d"));
    std::vector<std::string> arguments = {"--older-than=400d", "--files"};
    for (const std::string &option : c.options)
        arguments.push_back(with_tree(option, tree));
    arguments.push_back(tree + "/c");
    process_result run = run_ostrel_with(arguments, ostrel_environment("", {}, clock), "");

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    std::string listed = *c.output ? file_bytes(with_tree(c.output, tree)) : run.output;
    EXPECT_TRUE(same_records(listed, listed_lines(old), '\n'));
    EXPECT_EQ(run.output, *c.output ? "" : listed);
}

INSTANTIATE_TEST_SUITE_P(
    options, old_files_by_option,
    ::testing::Values(option_case{"last_read", {"--time=atime"}, walk_rules{true, false, ""}, ""},
                      option_case{"allocated_space", {"--disk-usage"}, walk_rules{false, true, ""}, ""},
                      option_case{"excluded_by_name", {"--exclude=b"}, walk_rules{false, false, "b"}, ""},
                      option_case{"to_a_file", {"--output={}/old.txt"}, walk_rules{false, false, ""}, "{}/old.txt"}),
    case_name());

// ---- tar and rsync fed the paths of -0

// The old files' paths, a newline and bytes no part of UTF-8 among them,
// archived by tar and copied by rsync: each file arrives, at its own path
// (less the leading "/"), of its own size.
TEST(old_files_through_tar_and_rsync, arrive_each_at_its_path)
{
    std::string tree = make_temp_tree();
    make_dated_tree(tree);
    const int64_t clock = dated_clock();
    reference_walk walk = walk_reference({tree + "/c"}, walk_rules{false, false, ""}, false);
    use_zone(scenario_zone);
    std::vector<reference_file> old = old_files(walk, cutoff_of(clock, "2d"));
    process_result null =
        run_ostrel_with({"--older-than=2d", "--files", "-0", tree + "/c"}, ostrel_environment("", {}, clock), "");
    process_result tar = run_process({"/usr/bin/tar", "--null", "-T", "-", "-cf", tree + "/old.tar"}, {}, null.output);
    process_result listed = run_process({"/usr/bin/tar", "--quoting-style=literal", "-tf", tree + "/old.tar"}, {}, "");
    process_result rsync =
        run_process({"/usr/bin/rsync", "-a", "--from0", "--files-from=-", "/", tree + "/copy/"}, {}, null.output);
    reference_walk copied = walk_reference({tree + "/copy"}, walk_rules{false, false, ""}, false);
    remove_tree(tree);

    EXPECT_EQ(null.status, 0);
    EXPECT_EQ(tar.status, 0) << tar.errors;
    EXPECT_EQ(listed.status, 0) << listed.errors;
    EXPECT_EQ(rsync.status, 0) << rsync.errors;
    ASSERT_EQ(old.size(), 12u);
    std::string names;
    std::vector<std::pair<std::string, uint64_t>> expected, arrived;
    for (const reference_file &file : old) {
        names += file.path.substr(1) + "\n";
        expected.push_back({file.path.substr(1), file.size});
    }
    EXPECT_TRUE(same_records(listed.output, names, '\n'));
    for (const reference_file &file : copied.files)
        arrived.push_back({file.path.substr(tree.size() + 6), file.size});
    std::sort(expected.begin(), expected.end());
    std::sort(arrived.begin(), arrived.end());
    EXPECT_EQ(arrived, expected);
}

// ---- The cutoff at the edges of its day, and across daylight saving

struct edge_case {
    const char *name;
    const char *zone;
    int year, month, day, hour, minute;  // the clock, local
    const char *age;
    const char *before;  // the cutoff, worked out by hand
};

using old_files_at_the_edges = temp_tree_test<edge_case>;

// A minute into the day before the cutoff, the cutoff's day and the day
// after, and a minute before each ends, each of its own size: the listing,
// its heading and --files take in the day before alone, as the reference does.
TEST_P(old_files_at_the_edges, end_the_day_before_the_cutoff)
{
    const edge_case &c = GetParam();
    const int64_t clock = local_instant(c.zone, c.year, c.month, c.day, c.hour, c.minute);
    local_day cutoff = cutoff_of(clock, c.age);
    ASSERT_EQ(date_text(cutoff), c.before) << "the reference's own arithmetic";
    uint64_t size = 1000000;
    for (int day = -1; day <= 1; day++)
        for (int minute : {1, 23 * 60 + 59}) {
            int64_t time = local_seconds(std::get<0>(cutoff), std::get<1>(cutoff), std::get<2>(cutoff) + day,
                                         minute / 60, minute % 60);
            make_file(tree + "/d" + std::to_string(day + 1) + "/m" + std::to_string(minute), size, time);
            size *= 2;
        }
    reference_walk walk = walk_reference({tree}, walk_rules{false, false, ""}, false);
    std::vector<reference_file> old = old_files(walk, cutoff);
    ASSERT_EQ(reference_sum(old), std::make_pair(uint64_t{3000000}, uint64_t{2})) << "the day before";

    std::vector<std::string> environment = ostrel_environment("", {}, clock, c.zone);
    std::string age = std::string("--older-than=") + c.age;
    process_result text = run_ostrel_with({age, "--max-depth=0", tree}, environment, "");
    process_result json = run_ostrel_with({age, "--json", "--max-depth=0", tree}, environment, "");
    process_result listed = run_ostrel_with({age, "--files", tree}, environment, "");
    std::vector<std::string> lines = lines_of(text.output);
    ASSERT_GE(lines.size(), 25u) << text.output;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 25, lines.end()),
              std::vector<std::string>({std::string("Older than ") + c.age + " (last written before " + c.before + "):",
                                        "      3.000  " + tree}));
    std::string before;
    EXPECT_EQ(json_listing(json, before), reference_sum(old));
    EXPECT_EQ(before, c.before);
    EXPECT_TRUE(same_records(listed.output, listed_lines(old), '\n'));
    for (const process_result *run : {&text, &json, &listed}) {
        EXPECT_EQ(run->status, 0);
        EXPECT_EQ(run->errors, "");
    }
}

// Whole days of seconds back from an hour of local midnight cross a change
// of daylight saving (the zones by their rules, which need no zone files):
// in Berlin 23:30 of 10 January, less 100 days, is 00:30 of 3 October in
// summer time, a day later than the calendar's 2 October; in New York
// 00:30 of 10 June, less 100 days, is 23:30 of 1 March in standard time,
// a day before the calendar's 2 March. 90d is the row 3m, by the rows' own
// Ending dates.
const char *const berlin = "CET-1CEST,M3.5.0,M10.5.0/3", *const new_york = "EST5EDT,M3.2.0,M11.1.0";
const edge_case edge_cases[] = {
    {"between_rows_at_noon", scenario_zone, 1990, 12, 10, 12, 0, "100d", "1990-09-01"},
    {"berlin_back_into_summer_time", berlin, 2027, 1, 10, 23, 30, "100d", "2026-10-03"},
    {"berlin_row_back_into_summer_time", berlin, 2027, 1, 10, 23, 30, "90d", "2026-10-13"},
    {"new_york_back_into_standard_time", new_york, 2027, 6, 10, 0, 30, "100d", "2027-03-01"},
};

INSTANTIATE_TEST_SUITE_P(cutoffs, old_files_at_the_edges, ::testing::ValuesIn(edge_cases), case_name());

}  // namespace
