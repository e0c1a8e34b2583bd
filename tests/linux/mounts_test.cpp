// mounts_test.cpp: runs over a tree with directories mounted inside it, in a mount namespace of the test's own: a directory bound onto itself is walked as part of its volume, any other mount is left out, a directory reached through a bind mount counts once, and no directory bound onto itself is a drive of its own.
#include "tests/linux/hostile_trees.h"
#include "tests/linux/temp_tree_test.h"
#include "tests/support/case_name.h"
#include "tests/support/ostrel_run.h"
#include "tests/support/survey_scenarios.h"
#include "tests/support/trees.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace {

// One mount, paths below the tree: `source` bound onto `target`, or
// `target` onto itself when there is no source; "tmpfs" for a file system
// of its own.
struct mounted {
    const char *target;
    const char *source = "";
    bool read_only = false;
};

// Whatever the case mounted goes with the tree, the last mount first.
class mounts_test {
protected:
    std::vector<std::string> points;

    bool mount_all(const std::string &tree, const std::vector<mounted> &mounts)
    {
        for (const mounted &m : mounts) {
            std::string target = tree + "/" + m.target;
            std::string source = *m.source ? tree + "/" + m.source : target;
            bool made = std::string(m.source) == "tmpfs"
                            ? mount("ostrel-test", target.c_str(), "tmpfs", 0, "size=16m") == 0
                            : mount(source.c_str(), target.c_str(), 0, MS_BIND, 0) == 0;
            if (!made)
                return false;
            points.push_back(target);
            if (m.read_only && mount(0, target.c_str(), 0, MS_REMOUNT | MS_BIND | MS_RDONLY, 0) != 0)
                return false;
        }
        return true;
    }

    void unmount_all(void)
    {
        for (auto point = points.rbegin(); point != points.rend(); ++point)
            umount2(point->c_str(), MNT_DETACH);
        points.clear();
    }
};

const char *const no_namespace = "mounting in a mount namespace of its own (unshare -m) needs root";

// A run's JSON without the time it ran; its rows as the lines they are.
std::string survey_json(const std::vector<std::string> &arguments, const char *threads)
{
    process_result run = run_ostrel_with(arguments, ostrel_environment("", {threads}), "");
    nlohmann::json report = nlohmann::json::parse(run.output, nullptr, false);
    if (report.is_discarded())
        return "status " + std::to_string(run.status) + ": " + run.output + run.errors;
    report.erase("time");
    return report.dump(1) + "\n" + run.errors;
}

std::string survey_rows(const std::string &directory, const char *threads)
{
    process_result run = run_ostrel_with({"--rows", directory}, ostrel_environment("", {threads}), "");
    return run.output + run.errors;
}

// The rows but those of `left_out` and below it ("" for none).
std::string rows_without(const std::string &rows, const std::string &left_out)
{
    if (left_out.empty())
        return rows;
    std::istringstream lines(rows);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        nlohmann::json row = nlohmann::json::parse(line, nullptr, false);
        std::string path = row.is_discarded() ? "" : row["path"].get<std::string>();
        if (path != left_out && path.rfind(left_out + "/", 0) != 0)
            kept += line + "\n";
    }
    return kept;
}

const char *const thread_settings[] = {"OSTREL_THREADS=1", "OSTREL_THREADS=8"};

// ---- A directory bound onto itself is the volume's

struct bound_case {
    const char *name;
    std::vector<mounted> mounts;  // below the tree, whose drive is c
    // Another mount: the rows of it and below are the tree's outside the
    // namespace, left out inside it ("" for none); the totals are the same.
    const char *left_out = "";
};

class bound_onto_itself : public temp_tree_test<bound_case>, protected mounts_test {
protected:
    void TearDown() override
    {
        unmount_all();
        temp_tree_test::TearDown();
    }
};

// The survey of the tree in the namespace is the survey outside it: as
// systemd's ProtectSystem=, ProtectHome=read-only and ReadWritePaths= bind
// the service's directories onto themselves, nothing is left out of the
// volume, and nothing counts twice.
TEST_P(bound_onto_itself, is_walked_as_part_of_the_volume)
{
    const bound_case &c = GetParam();
    const int64_t now = test_clock(), year_ago = now - 400 * 86400;
    make_file(tree + "/c/own", 1, now);
    make_file(tree + "/c/home/u/notes", 20000, year_ago);
    make_directory(tree + "/c/home/u/again");
    make_file(tree + "/c/root/.cache/big", 4000000, now);
    make_file(tree + "/c/run/user/0/f", 50000, year_ago);
    make_file(tree + "/c/var/log/x", 600, now);
    make_directory(tree + "/c/var/lib/exporter");
    std::string drive = tree + "/c";
    std::vector<std::string> json, rows;
    for (const char *threads : thread_settings) {
        json.push_back(survey_json({"--json", drive}, threads));
        rows.push_back(rows_without(survey_rows(drive, threads), *c.left_out ? drive + "/" + c.left_out : ""));
    }
    if (!own_mounts())
        GTEST_SKIP() << no_namespace;
    ASSERT_TRUE(mount_all(tree, c.mounts)) << "mounting in the namespace";

    for (size_t i = 0; i < 2; i++) {
        SCOPED_TRACE(thread_settings[i]);
        EXPECT_EQ(survey_json({"--json", drive}, thread_settings[i]), json[i]);
        EXPECT_EQ(survey_rows(drive, thread_settings[i]), rows[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    mounts, bound_onto_itself,
    ::testing::Values(
        bound_case{"as_the_service_sees_the_host",
                   {{"c", "", true},
                    {"c/var/lib/exporter"},
                    {"c/home"},
                    {"c/home", "", true},
                    {"c/root", "", true},
                    {"c/run/user", "", true}}},
        bound_case{"with_another_directory_bound_below_it_left_out",
                   {{"c/home"}, {"c/home/u/again", "c/root"}}, "home/u/again"},
        bound_case{"over_another_file_system_left_out",
                   {{"c/home"}, {"c/home/u/again", "tmpfs"}, {"c/home/u/again"}}, "home/u/again"}),
    case_name());

// ---- A directory reached through a bind mount counts once

struct reached_case {
    const char *name;
    std::vector<std::string> operands;  // below the tree, where a/bm is a/sub bound
};

class reached_through_a_bind_mount : public temp_tree_test<reached_case>, protected mounts_test {
protected:
    void TearDown() override
    {
        unmount_all();
        temp_tree_test::TearDown();
    }
};

TEST_P(reached_through_a_bind_mount, is_walked_once)
{
    const reached_case &c = GetParam();
    make_file(tree + "/a/sub/in/f", 1000, test_clock());
    make_directory(tree + "/a/bm");
    if (!own_mounts())
        GTEST_SKIP() << no_namespace;
    ASSERT_TRUE(mount_all(tree, {{"a/bm", "a/sub"}})) << "mounting in the namespace";
    std::vector<std::string> arguments = {"--json"};
    for (const std::string &operand : c.operands)
        arguments.push_back(tree + "/" + operand);

    for (const char *threads : thread_settings) {
        SCOPED_TRACE(threads);
        process_result run = run_ostrel_with(arguments, ostrel_environment("", {threads}), "");
        nlohmann::json report = nlohmann::json::parse(run.output, nullptr, false);
        ASSERT_FALSE(report.is_discarded()) << run.output << run.errors;
        EXPECT_EQ(report["total_bytes"], 1000);
        EXPECT_EQ(report["volumes"].size(), c.operands.size()) << "each directory named is a volume surveyed";
    }
}

INSTANTIATE_TEST_SUITE_P(operands, reached_through_a_bind_mount,
                         ::testing::Values(reached_case{"walked_then_reached_by_the_bind", {"a", "a/bm"}},
                                           reached_case{"reached_by_the_bind_then_walked", {"a/bm", "a"}},
                                           reached_case{"below_the_bind_after_its_directory", {"a/sub", "a/bm/in"}}),
                         case_name());

// ---- The drives of the mount table

class default_drives : public ::testing::Test, protected mounts_test {
protected:
    void SetUp() override { tree = make_temp_tree(); }
    void TearDown() override
    {
        unmount_all();
        remove_tree(tree);
    }
    std::string tree;
};

// Without a drive setting or a directory named, a directory bound onto
// itself is surveyed with the file system it is part of, not as a drive of
// its own.
TEST_F(default_drives, have_no_directory_bound_onto_itself)
{
    make_directory(tree + "/c");
    std::string drives = run_ostrel_with({"--drives"}, ostrel_environment(""), "").output;
    if (!own_mounts())
        GTEST_SKIP() << no_namespace;
    ASSERT_TRUE(mount_all(tree, {{"c"}})) << "mounting in the namespace";

    EXPECT_EQ(run_ostrel_with({"--drives"}, ostrel_environment(""), "").output, drives);
}

}  // namespace
