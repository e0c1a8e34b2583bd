// backend_test.cpp: the Linux backend called directly (keys, drives, searches, painting), each case in a child process.
#include "dosapi/dosapi.h"
#include "dosapi/linux/terminal.h"
#include "dosapi/linux/walk.h"
#include "tests/linux/ostrel_process.h"
#include "tests/linux/temp_tree_test.h"
#include "tests/support/terminal_pair.h"
#include "tests/support/search_codes.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace {

// Bytes written at once, then how many codes read_key is asked for.
struct typed {
    std::string bytes;
    int reads;
};

struct key_case {
    const char *name;
    std::vector<typed> steps;
    const char *codes;  // every code read, in order, each followed by a blank
};

// Reads `reads` codes and appends them to `got` as text.
void read_codes(int reads, std::string &got)
{
    for (int i = 0; i < reads; i++)
        got += std::to_string(read_key()) + " ";
}

// The backend keeps its state for the life of a process (the modes it
// took, bytes read ahead), so every case runs in a child of its own, which
// tells the codes it read on standard error.
[[noreturn]] void type_on_a_terminal(const std::vector<typed> &steps)
{
    int terminal;
    int master = open_terminal_pair(80, 25, &terminal);
    if (master < 0)
        exit(2);
    dup2(terminal, STDIN_FILENO);
    terminal_take_input();  // raw before the first byte arrives, as when a person types
    std::string got;
    for (const typed &step : steps) {
        if (write(master, step.bytes.data(), step.bytes.size()) != (ssize_t)step.bytes.size())
            exit(2);
        read_codes(step.reads, got);
    }
    fprintf(stderr, "%s", got.c_str());
    exit(0);
}

class terminal_keys : public ::testing::TestWithParam<key_case> {};

TEST_P(terminal_keys, give_dos_codes)
{
    const key_case &c = GetParam();
    EXPECT_EXIT(type_on_a_terminal(c.steps), ::testing::ExitedWithCode(0), std::string("^") + c.codes + "$");
}

typed key(const std::string &bytes, int reads = 2)
{
    return typed{bytes, reads};
}

const std::vector<key_case> key_cases = {
    key_case{"up_csi", {key("\x1b[A")}, "0 72 "}, key_case{"down_csi", {key("\x1b[B")}, "0 80 "},
    key_case{"right_csi", {key("\x1b[C")}, "0 77 "}, key_case{"left_csi", {key("\x1b[D")}, "0 75 "},
    key_case{"up_ss3", {key("\x1bOA")}, "0 72 "}, key_case{"left_ss3", {key("\x1bOD")}, "0 75 "},
    key_case{"home_csi", {key("\x1b[H")}, "0 71 "}, key_case{"home_ss3", {key("\x1bOH")}, "0 71 "},
    key_case{"home_tilde", {key("\x1b[1~")}, "0 71 "}, key_case{"home_rxvt", {key("\x1b[7~")}, "0 71 "},
    key_case{"end_csi", {key("\x1b[F")}, "0 79 "}, key_case{"end_tilde", {key("\x1b[4~")}, "0 79 "},
    key_case{"end_rxvt", {key("\x1b[8~")}, "0 79 "}, key_case{"insert", {key("\x1b[2~")}, "0 82 "},
    key_case{"delete", {key("\x1b[3~")}, "0 83 "}, key_case{"page_up", {key("\x1b[5~")}, "0 73 "},
    key_case{"page_down", {key("\x1b[6~")}, "0 81 "}, key_case{"f1_ss3", {key("\x1bOP")}, "0 59 "},
    key_case{"f4_ss3", {key("\x1bOS")}, "0 62 "}, key_case{"f1_tilde", {key("\x1b[11~")}, "0 59 "},
    key_case{"f5_tilde", {key("\x1b[15~")}, "0 63 "}, key_case{"f6_tilde", {key("\x1b[17~")}, "0 64 "},
    key_case{"f7_tilde", {key("\x1b[18~")}, "0 65 "}, key_case{"f10_tilde", {key("\x1b[21~")}, "0 68 "},
    key_case{"f11_tilde", {key("\x1b[23~")}, "0 133 "}, key_case{"f12_tilde", {key("\x1b[24~")}, "0 134 "},
    key_case{"f1_linux_console", {key("\x1b[[A")}, "0 59 "},
    key_case{"f5_linux_console", {key("\x1b[[E")}, "0 63 "},
    key_case{"control_up_modifier_stripped", {key("\x1b[1;5A")}, "0 72 "},
    key_case{"shift_delete_modifier_stripped", {key("\x1b[3;2~")}, "0 83 "},
    key_case{"shift_f2_modifier_stripped", {key("\x1b[1;2Q")}, "0 60 "},
    key_case{"unknown_sequence_consumed_whole", {key("\x1b[99~c", 1)}, "99 "},
    key_case{"unknown_final_byte_consumed_whole", {key("\x1b[1;5Zc", 1)}, "99 "},
    key_case{"several_keys_in_one_read", {key("a\x1b[Bb\r", 5)}, "97 0 80 98 13 "},
    key_case{"lone_escape", {key("\x1b", 1)}, "27 "},
    key_case{"lone_escape_then_a_later_key", {key("\x1b", 1), key("c", 1)}, "27 99 "},
    key_case{"escape_before_a_sequence", {key("\x1b\x1b[A", 3)}, "27 0 72 "},
    key_case{"escape_and_a_letter_at_once", {key("\x1b" "d", 2)}, "27 100 "},
    key_case{"high_byte_passes_through", {key("\xc4", 1)}, "196 "},
    key_case{"enter_breaks_off_a_sequence_and_counts", {key("\x1b[1\rcc", 2)}, "13 99 "},
    key_case{"enter_breaks_off_an_ss3_key_and_counts", {key("\x1bO\rcc", 2)}, "13 99 "},
    key_case{"high_byte_breaks_off_a_sequence_and_counts", {key("\x1b[\xc4" "cc", 2)}, "196 99 "},
    key_case{"escape_breaks_off_a_sequence_and_starts_one", {key("\x1b[1\x1b[A", 2)}, "0 72 "}};

std::string key_case_name(const ::testing::TestParamInfo<key_case> &info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(sequences, terminal_keys, ::testing::ValuesIn(key_cases), key_case_name);

// The same steps given to the decoder directly, as the reader gives them:
// each step's bytes are all there is until its codes have been read.
std::string decode_steps(const std::vector<typed> &steps)
{
    std::string got;
    std::vector<uint8_t> waiting;
    int scan_code = -1;
    for (const typed &step : steps) {
        waiting.insert(waiting.end(), step.bytes.begin(), step.bytes.end());
        for (int read = 0; read < step.reads; read++) {
            key_decoding key = {0, 0, {0, 0}};
            if (scan_code >= 0) {
                key = key_decoding{0, 1, {(uint8_t)scan_code, 0}};
                scan_code = -1;
            }
            while (key.count == 0 && !waiting.empty()) {
                key = decode_key(waiting.data(), waiting.size(), false);
                waiting.erase(waiting.begin(), waiting.begin() + (ptrdiff_t)key.used);
            }
            if (key.count == 0)
                return got + "(a read with nothing typed)";
            if (key.count == 2)
                scan_code = key.codes[1];
            got += std::to_string(key.codes[0]) + " ";
        }
    }
    return got;
}

class decoded_keys : public ::testing::TestWithParam<key_case> {};

TEST_P(decoded_keys, give_dos_codes)
{
    EXPECT_EQ(decode_steps(GetParam().steps), GetParam().codes);
}

INSTANTIATE_TEST_SUITE_P(sequences, decoded_keys, ::testing::ValuesIn(key_cases), key_case_name);

[[noreturn]] void type_into_a_pipe(const std::string &bytes, int reads)
{
    int ends[2];
    if (pipe(ends) != 0 || write(ends[1], bytes.data(), bytes.size()) != (ssize_t)bytes.size())
        exit(2);
    close(ends[1]);
    dup2(ends[0], STDIN_FILENO);
    std::string got;
    read_codes(reads, got);
    fprintf(stderr, "%s", got.c_str());
    exit(0);
}

TEST(piped_keys, are_the_bytes_and_escape_once_the_input_ends)
{
    EXPECT_EXIT(type_into_a_pipe(std::string("\x1b[A\0Hc", 6), 9), ::testing::ExitedWithCode(0),
                "^27 91 65 0 72 99 27 27 27 $");
}

// keys_ended after each read: 0 while keys are left, 1 once a read met the end.
[[noreturn]] void tell_keys_ended(const std::string &bytes, int reads)
{
    int ends[2];
    if (pipe(ends) != 0 || write(ends[1], bytes.data(), bytes.size()) != (ssize_t)bytes.size())
        exit(2);
    close(ends[1]);
    dup2(ends[0], STDIN_FILENO);
    std::string told = std::to_string(keys_ended());
    for (int i = 0; i < reads; i++) {
        read_key();
        told += std::to_string(keys_ended());
    }
    fprintf(stderr, "%s", told.c_str());
    exit(0);
}

TEST(piped_keys, have_ended_once_a_read_met_the_end)
{
    EXPECT_EXIT(tell_keys_ended("ab", 4), ::testing::ExitedWithCode(0), "^00011$");
}

struct drive_case {
    const char *name;
    const char *drives;        // OSTREL_DRIVES, {} for the test's directory; 0 for the mount table
    const char *working;       // the working directory, below the test's directory unless absolute
    const char *current_valid; // "current=X valid=LETTERS"
};

// Tells the starting drive, then every letter that select_drive accepts. A
// letter is valid when it becomes current and its root can be listed, if
// only to its end (an invalid letter that was current already stays
// current, but its search fails).
[[noreturn]] void tell_drives(const char *drives, const std::string &working)
{
    if (drives)
        setenv("OSTREL_DRIVES", drives, 1);
    else
        unsetenv("OSTREL_DRIVES");
    if (chdir(working.c_str()) != 0)
        exit(2);
    std::string told = "current=";
    told += (char)(64 + current_drive());
    told += " valid=";
    for (uint16_t drive = 1; drive <= 26; drive++) {
        select_drive(drive);
        find_record record;
        int16_t found = find_first("\\*.*", 0x37, &record);
        if (current_drive() == drive && (found == 0 || found == dos_no_more_files))
            told += (char)(64 + drive);
    }
    fprintf(stderr, "%s", told.c_str());
    exit(0);
}

class drive_table : public ::testing::TestWithParam<drive_case> {
protected:
    void SetUp() override
    {
        tree = make_temp_tree();
        make_directory(tree + "/c/d/e/deeper");
        make_directory(tree + "/c/d/e/deep");
        make_directory(tree + "/elsewhere");
        make_file(tree + "/c/d/e/file", 1, local_noon(1990, 12, 10));
    }
    void TearDown() override { remove_tree(tree); }
    std::string tree;
};

TEST_P(drive_table, starting_drive_and_valid_letters)
{
    const drive_case &c = GetParam();
    std::string drives = c.drives ? c.drives : "";
    for (size_t at; (at = drives.find("{}")) != std::string::npos;)
        drives.replace(at, 2, tree);
    std::string working = c.working[0] == '/' ? c.working : tree + "/" + c.working;
    EXPECT_EXIT(tell_drives(c.drives ? drives.c_str() : 0, working), ::testing::ExitedWithCode(0),
                std::string("^") + c.current_valid);
}

INSTANTIATE_TEST_SUITE_P(
    tables, drive_table,
    ::testing::Values(
        drive_case{"deepest_drive_holding_the_working_directory", "C={}/c:D={}/c/d:e={}/c/d/e", "c/d/e/deeper",
                   "current=E valid=CDE$"},
        drive_case{"working_directory_is_a_drive_root", "C={}/c:D={}/c/d", "c/d", "current=D valid=CD$"},
        drive_case{"no_drive_holds_it_so_the_first_valid_one_starts", "Z={}/c:D={}/c/d", "elsewhere",
                   "current=D valid=DZ$"},
        drive_case{"c_missing_so_the_first_valid_one_starts", "C={}/missing:E={}/c:D={}/c/d", "elsewhere",
                   "current=D valid=DE$"},
        drive_case{"c_naming_a_file_is_not_valid", "C={}/c/d/e/file:D={}/c/d", "elsewhere", "current=D valid=D$"},
        drive_case{"name_sharing_a_prefix_does_not_hold_it", "C={}/c/d/e:D={}/c/d/e/deep", "c/d/e/deeper",
                   "current=C valid=CD$"},
        drive_case{"missing_directory_makes_its_letter_invalid", "C={}/c:D={}/missing", "c", "current=C valid=C$"},
        drive_case{"relative_directory_from_the_working_directory", "C=.:D=d", "c", "current=C valid=CD$"},
        drive_case{"mount_table_gives_root_as_c", 0, "/", "current=C valid=C"}),
    [](const ::testing::TestParamInfo<drive_case> &info) { return std::string(info.param.name); });

// Entries gone between the listing and the look at them (another user's
// rm while the walk goes on): passed over, neither counted nor an error.
[[noreturn]] void look_at_vanished_entries(const std::string &tree)
{
    int directory = open(tree.c_str(), O_RDONLY | O_DIRECTORY);
    unlink((tree + "/a").c_str());
    rmdir((tree + "/d").c_str());
    drive_mount mount = {};
    entry_facts facts;
    fprintf(stderr, "%d %d %d %d", look_at_entry(directory, "a", DT_REG, false, mount, &facts),
            look_at_entry(directory, "a", DT_UNKNOWN, false, mount, &facts),
            look_at_entry(directory, "d", DT_DIR, true, mount, &facts),
            look_at_entry(directory, "b", DT_REG, false, mount, &facts));
    exit(0);
}

// Searches dropped half-way, more than the backend keeps at once: every new
// one still starts, and the oldest, closed to make room, just ends.
[[noreturn]] void drop_many_searches(const std::string &tree)
{
    setenv("OSTREL_DRIVES", ("C=" + tree).c_str(), 1);
    find_record first, record;
    int started = find_first("\\*.*", 0x37, &first) == 0;
    for (int i = 0; i < 100; i++)
        started += find_first("\\*.*", 0x37, &record) == 0;
    fprintf(stderr, "started %d, oldest goes on: %d, newest goes on: %d", started, find_next(&first) == 0,
            find_next(&record) == 0);
    exit(0);
}

[[noreturn]] void search_missing_directory(const std::string &tree)
{
    setenv("OSTREL_DRIVES", ("C=" + tree).c_str(), 1);
    find_record record;
    fprintf(stderr, "%d %d", find_first("\\missing\\*.*", 0x37, &record), find_first("\\a\\*.*", 0x37, &record));
    exit(0);
}

// Searches one after another, each listing what its own path holds however
// much text it shares with the path searched before it; a path with a name
// "." or ".." or an empty one is not found. Each directory holds one entry
// besides its dot entries, so the order of a listing does not matter.
[[noreturn]] void search_one_after_another(const std::string &tree)
{
    for (const char *directory : {"d", "d/x", "dx", "dx/y"})
        make_directory(tree + "/" + directory);
    make_file(tree + "/d/x/f1", 1, local_noon(1990, 12, 10));
    make_file(tree + "/dx/y/f2", 1, local_noon(1990, 12, 10));
    setenv("OSTREL_DRIVES", ("C=" + tree).c_str(), 1);
    setenv("OSTREL_THREADS", "1", 1);
    std::string results;
    for (const char *pattern : {"\\d\\x\\*.*", "\\dx\\*.*", "\\d\\*.*", "\\dx\\y\\*.*", "\\d\\x\\*.*",
                                "\\d\\x\\..\\*.*", "\\.\\*.*", "\\d\\\\*.*", "\\d\\x\\*.*"}) {
        find_record record;
        int16_t found = find_first(pattern, 0x37, &record);
        for (; found == 0; found = find_next(&record))
            if (record.name[0] != '.')
                results += std::string(record.name) + " ";
        results += std::to_string(found) + ",";
    }
    fprintf(stderr, "%s", results.c_str());
    exit(0);
}

class directory_search : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree = make_temp_tree();
        for (const char *name : {"a", "b", "c"})
            make_file(tree + "/" + name, 1, local_noon(1990, 12, 10));
    }
    void TearDown() override { remove_tree(tree); }
    std::string tree;
};

TEST_F(directory_search, entries_vanishing_after_the_listing_are_passed_over)
{
    make_directory(tree + "/d");
    EXPECT_EXIT(look_at_vanished_entries(tree), ::testing::ExitedWithCode(0), "^-1 -1 -1 0$");
}

TEST_F(directory_search, searches_dropped_half_way_make_room_for_new_ones)
{
    EXPECT_EXIT(drop_many_searches(tree), ::testing::ExitedWithCode(0),
                "^started 101, oldest goes on: 0, newest goes on: 1$");
}

TEST_F(directory_search, missing_directory_and_a_file_fail_as_path_not_found)
{
    EXPECT_EXIT(search_missing_directory(tree), ::testing::ExitedWithCode(0), "^3 3$");
}

TEST_F(directory_search, paths_sharing_text_and_names_that_leave_the_level)
{
    EXPECT_EXIT(search_one_after_another(tree), ::testing::ExitedWithCode(0),
                "^f1 18,y 18,x 18,f2 18,f1 18,3,3,3,f1 18,$");
}

// The shared table of find first's results, on a real directory.
[[noreturn]] void tell_search_code(const search_code_case &c, const std::string &tree)
{
    for (const std::string &path : c.tree) {
        if (path.back() == '/')
            make_directory(tree + "/" + path.substr(0, path.size() - 1));
        else
            make_file(tree + "/" + path, 1, local_noon(1990, 12, 10));
    }
    setenv("OSTREL_DRIVES", ("C=" + tree).c_str(), 1);
    find_record record;
    fprintf(stderr, "%d", find_first(c.pattern, 0x37, &record));
    exit(0);
}

using linux_search_codes = temp_tree_test<search_code_case>;

TEST_P(linux_search_codes, find_first_returns)
{
    const search_code_case &c = GetParam();
    if (!c.drive_exists)
        GTEST_SKIP() << "a table with no valid drive is refused at start, so the current drive is always valid";
    EXPECT_EXIT(tell_search_code(c, tree), ::testing::ExitedWithCode(0), "^" + std::to_string(c.code) + "$");
}

INSTANTIATE_TEST_SUITE_P(cases, linux_search_codes, ::testing::ValuesIn(search_code_cases),
                         [](const ::testing::TestParamInfo<search_code_case> &info) {
                             return std::string(info.param.name);
                         });

// The drive is <tree>/drive: real/sub/inside and real/top; beside it, off
// the drive, outside/sub/outside and outside/far.
void build_drive_and_outside(const std::string &tree)
{
    make_file(tree + "/drive/real/sub/inside", 1, local_noon(1990, 12, 10));
    make_file(tree + "/drive/real/top", 1, local_noon(1990, 12, 10));
    make_file(tree + "/outside/sub/outside", 1, local_noon(1990, 12, 10));
    make_file(tree + "/outside/far", 1, local_noon(1990, 12, 10));
}

void link_beside_real(const std::string &tree)
{
    symlink("../outside", (tree + "/drive/link").c_str());
}

// Another user's rename: "real" goes aside and a link to the outside takes
// its name, between a listing and the next search.
void swap_real_for_a_link(const std::string &tree)
{
    rename((tree + "/drive/real").c_str(), (tree + "/drive/aside").c_str());
    symlink("../outside", (tree + "/drive/real").c_str());
}

// Another user's rename after start-up: the drive's own directory goes
// aside and a link to the outside takes its name.
void swap_the_drive_for_a_link(const std::string &tree)
{
    rename((tree + "/drive").c_str(), (tree + "/aside").c_str());
    symlink("outside", (tree + "/drive").c_str());
}

// Links that stay on the drive: followed, what they lead to would count twice.
void link_inside_beside_real(const std::string &tree)
{
    symlink("real", (tree + "/drive/inside").c_str());
}

void swap_real_for_a_link_inside(const std::string &tree)
{
    rename((tree + "/drive/real").c_str(), (tree + "/drive/aside").c_str());
    symlink("aside", (tree + "/drive/real").c_str());
}

// A mount namespace of the process's own, so that what it mounts goes
// with it. Taken before any directory is opened: a descriptor opened before
// sees the mounts of the namespace it was opened in.
bool own_mounts(void)
{
    return unshare(CLONE_NEWNS) == 0 && mount(0, "/", 0, MS_REC | MS_PRIVATE, 0) == 0;
}

bool mounting_allowed(void)
{
    std::string tree = make_temp_tree();
    pid_t child = fork();
    if (child == 0)
        _exit(own_mounts() && mount("ostrel-test", tree.c_str(), "tmpfs", 0, 0) == 0 ? 0 : 1);
    int status = 1;
    waitpid(child, &status, 0);
    remove_tree(tree);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Another file system over "real", holding a file "mounted".
void mount_tmpfs_on_real(const std::string &tree)
{
    if (mount("ostrel-test", (tree + "/drive/real").c_str(), "tmpfs", 0, 0) != 0)
        exit(3);
    make_file(tree + "/drive/real/mounted", 1, local_noon(1990, 12, 10));
}

// The drive's own "real" mounted again inside it, as "again".
void bind_real_again(const std::string &tree)
{
    make_directory(tree + "/drive/again");
    if (mount((tree + "/drive/real").c_str(), (tree + "/drive/again").c_str(), 0, MS_BIND, 0) != 0)
        exit(3);
}

// openat2 fails in this process from now on as on a kernel without it, so
// that the search opens directories as it does there.
void hide_openat2(void)
{
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {(unsigned short)(sizeof filter / sizeof filter[0]), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        exit(4);
}

struct swap_case {
    const char *name;
    const char *listed_before;  // a search read to its end before the swap, or ""
    void (*swap)(const std::string &tree);
    const char *pattern;
    const char *result;  // find first's code, then the names found, sorted, dots left out
    // With threads, a listing read ahead before the swap may be what is
    // found: a regular expression of what may be found then.
    const char *read_ahead;
    // What is found where the kernel has no openat2; 0 for a mount point
    // named in the pattern, which only openat2 refuses (the listings leave
    // mount points out).
    const char *without_openat2;
    tree_needs need;
};

// What a search of `pattern` finds in `tree` after `listed_before` was listed and `swap` ran.
[[noreturn]] void search_after_a_swap(const swap_case &c, const std::string &tree, const char *threads,
                                      bool without_openat2)
{
    build_drive_and_outside(tree);
    if (c.need == needs_mount && !own_mounts())
        exit(3);
    if (without_openat2)
        hide_openat2();
    setenv("OSTREL_DRIVES", ("C=" + tree + "/drive").c_str(), 1);
    setenv("OSTREL_THREADS", threads, 1);
    current_drive();  // the drive table is built at start-up, before any swap
    find_record record;
    if (*c.listed_before)
        for (int16_t found = find_first(c.listed_before, 0x37, &record); found == 0; found = find_next(&record))
            ;
    c.swap(tree);
    std::vector<std::string> names;
    int16_t code = find_first(c.pattern, 0x37, &record);
    for (int16_t found = code; found == 0; found = find_next(&record))
        if (strcmp(record.name, ".") != 0 && strcmp(record.name, "..") != 0)
            names.push_back(record.name);
    std::sort(names.begin(), names.end());
    std::string told = std::to_string(code) + ":";
    for (const std::string &name : names)
        told += " " + name;
    fprintf(stderr, "%s", told.c_str());
    exit(0);
}

using link_swap = temp_tree_test<swap_case>;

// Each run in a tree of its own.
TEST_P(link_swap, never_leads_off_the_drive)
{
    const swap_case &c = GetParam();
    if (c.need == needs_mount && !mounting_allowed())
        GTEST_SKIP() << "this machine lets no file system be mounted here";
    EXPECT_EXIT(search_after_a_swap(c, tree + "/1", "1", false), ::testing::ExitedWithCode(0),
                std::string("^") + c.result + "$");
    EXPECT_EXIT(search_after_a_swap(c, tree + "/8", "8", false), ::testing::ExitedWithCode(0),
                std::string("^") + c.read_ahead + "$")
        << "with 8 threads";
    if (c.without_openat2) {
        EXPECT_EXIT(search_after_a_swap(c, tree + "/without-openat2", "1", true), ::testing::ExitedWithCode(0),
                    std::string("^") + c.without_openat2 + "$")
            << "without openat2";
    }
}

INSTANTIATE_TEST_SUITE_P(
    races, link_swap,
    ::testing::Values(
        swap_case{"link_named_in_the_pattern", "", link_beside_real, "\\link\\*.*", "3:", "3:", "3:", needs_nothing},
        swap_case{"link_as_a_parent_in_the_pattern", "", link_beside_real, "\\link\\sub\\*.*", "3:", "3:", "3:",
                  needs_nothing},
        swap_case{"drive_swapped_after_start_up", "", swap_the_drive_for_a_link, "\\*.*", "3:", "3:", "3:",
                  needs_nothing},
        swap_case{"directory_swapped_after_its_parent_was_listed", "\\*.*", swap_real_for_a_link, "\\real\\*.*",
                  "3:", "(3:|0: sub top)", "3:", needs_nothing},
        // The directory was open when it was moved aside: its own subdirectory
        // is listed, still on the drive, never the link's.
        swap_case{"parent_swapped_after_it_was_listed", "\\real\\*.*", swap_real_for_a_link, "\\real\\sub\\*.*",
                  "0: inside", "0: inside", "0: inside", needs_nothing},
        swap_case{"link_inside_the_drive_named_in_the_pattern", "", link_inside_beside_real, "\\inside\\*.*", "3:",
                  "3:", "3:", needs_nothing},
        swap_case{"link_inside_the_drive_as_a_parent_in_the_pattern", "", link_inside_beside_real,
                  "\\inside\\sub\\*.*", "3:", "3:", "3:", needs_nothing},
        swap_case{"directory_swapped_for_a_link_inside_the_drive", "\\*.*", swap_real_for_a_link_inside,
                  "\\real\\*.*", "3:", "(3:|0: sub top)", "3:", needs_nothing},
        swap_case{"tmpfs_mounted_on_the_directory_named_in_the_pattern", "", mount_tmpfs_on_real, "\\real\\*.*",
                  "3:", "3:", 0, needs_mount},
        swap_case{"bind_mount_inside_the_drive_as_a_parent_in_the_pattern", "", bind_real_again,
                  "\\again\\sub\\*.*", "3:", "3:", 0, needs_mount},
        swap_case{"tmpfs_mounted_after_its_parent_was_listed", "\\*.*", mount_tmpfs_on_real, "\\real\\*.*", "3:",
                  "(3:|0: sub top)", 0, needs_mount}),
    [](const ::testing::TestParamInfo<swap_case> &info) { return std::string(info.param.name); });

// A record holds a name of up to 1,024 bytes whole; a longer one is never
// copied, and the search notes its directory as not read whole.
TEST(find_record_names, up_to_1024_bytes_whole_longer_ones_refused)
{
    entry_facts file = {1, 0, 0, 0, entry_file, true, false};
    for (size_t length : {255, 256, 765, 1024}) {
        find_record record;
        std::string name(length, 'n');
        EXPECT_EQ(fill_record(file, name.c_str(), 0x37, &record), 0) << length;
        EXPECT_EQ(record.name, name) << length;
    }
    for (size_t length : {1025, 4095}) {
        find_record record;
        memset(record.name, 'x', sizeof record.name);
        EXPECT_EQ(fill_record(file, std::string(length, 'n').c_str(), 0x37, &record), dos_path_not_found) << length;
        EXPECT_EQ(record.name[0], 'x') << length << ": nothing copied";
    }
}

// Directories asked for in an order other than the walk's, after the root
// was listed and the workers have read every directory ahead: each search
// still lists the directory it names. The root holds a, aab, aba and abb,
// each holding a file of its own name: whatever order the root lists them
// in, some search names a directory while the next one read ahead is one
// whose name it begins, and some while it is another of the same length.
// `asked` are the places of directories in the root's listing, in the
// order they are asked for.
struct order_case {
    const char *name;
    std::vector<int> asked;
};

// The places in the root's listing of the directories whose files each
// search found, each followed by a blank ("?" for a file of none).
[[noreturn]] void ask_out_of_order(const order_case &c, const std::string &tree)
{
    for (const char *name : {"a", "aab", "aba", "abb"})
        make_file(tree + "/" + name + "/" + name, 1, local_noon(1990, 12, 10));
    setenv("OSTREL_DRIVES", ("C=" + tree).c_str(), 1);
    setenv("OSTREL_THREADS", "8", 1);
    std::vector<std::string> order;
    find_record record;
    for (int16_t found = find_first("\\*.*", 0x37, &record); found == 0; found = find_next(&record))
        if (record.name[0] != '.')
            order.push_back(record.name);
    // The workers list the four directories (the walk listed the root,
    // or a worker did). Waited for, so that the first directory taken brings
    // all the others along; the listings found are the same if they are not
    // done in time.
    for (int wait = 0; wait < 10000 && read_ahead_figures_now().listings_made < 5; wait++)
        usleep(1000);
    std::string told;
    for (int place : c.asked) {
        std::string pattern = "\\" + order[place] + "\\*.*";
        for (int16_t found = find_first(pattern.c_str(), 0x37, &record); found == 0; found = find_next(&record)) {
            if (record.name[0] == '.')
                continue;
            size_t whose = std::find(order.begin(), order.end(), record.name) - order.begin();
            told += whose < order.size() ? std::to_string(whose) + " " : "? ";
        }
    }
    fprintf(stderr, "%s", told.c_str());
    exit(0);
}

using read_ahead_order = temp_tree_test<order_case>;

TEST_P(read_ahead_order, each_search_lists_its_own_directory)
{
    const order_case &c = GetParam();
    std::string expected;
    for (int place : c.asked)
        expected += std::to_string(place) + " ";
    EXPECT_EXIT(ask_out_of_order(c, tree), ::testing::ExitedWithCode(0), "^" + expected + "$");
}

INSTANTIATE_TEST_SUITE_P(
    orders, read_ahead_order,
    ::testing::Values(order_case{"the_walks_own", {0, 1, 2, 3}}, order_case{"the_first_passed_over", {1, 2, 3}},
                      order_case{"the_second_passed_over", {0, 2, 3}}, order_case{"the_same_twice", {0, 0, 1}},
                      order_case{"the_second_twice", {0, 1, 1, 2}},
                      order_case{"back_to_an_earlier_one", {0, 1, 0, 2}}, order_case{"backwards", {3, 2, 1, 0}}),
    [](const ::testing::TestParamInfo<order_case> &info) { return std::string(info.param.name); });

// The packed local date and time of every half hour (less a second) of the
// days around 1990's changes of the clocks and around New Year, each asked
// for twice, so that the second answer comes from the days kept: the same
// as the C library's every time.
TEST(packed_local_time, equals_the_c_library_around_changes_of_the_clocks)
{
    setenv("TZ", scenario_zone, 1);
    tzset();
    std::string differences;
    for (int64_t around : {local_noon(1990, 4, 1), local_noon(1990, 10, 28), local_noon(1990, 12, 31),
                           local_noon(1979, 12, 31), local_noon(2107, 12, 31)}) {
        for (int pass = 0; pass < 2; pass++) {
            for (int64_t t = around - 2 * 86400; t < around + 2 * 86400; t += 1799) {
                time_t seconds = (time_t)t;
                struct tm local;
                localtime_r(&seconds, &local);
                packed_date date;
                uint16_t time;
                packed_local_time(t, &date, &time);
                bool in_range = local.tm_year >= 80 && local.tm_year <= 207;
                packed_fields fields = {(int16_t)local.tm_year, (int16_t)(local.tm_mon + 1), (int16_t)local.tm_mday};
                packed_date want_date = in_range ? pack_date(fields) : date;
                uint16_t want_time = in_range ? (uint16_t)((local.tm_hour << 11) | (local.tm_min << 5) |
                                                           (local.tm_sec / 2))
                                              : time;
                if (date != want_date || time != want_time)
                    differences += std::to_string(t) + " ";
            }
        }
    }
    EXPECT_EQ(differences, "");
}

// One step of a run on a terminal and the bytes the terminal must get for it.
struct painted {
    void (*step)(void);
    const char *bytes;
};

void clear(void) { clear_screen(); }
void write_hello(void) { write_text("hello"); }
void rewrite_as_help(void)
{
    set_cursor(1, 1);
    write_text("help");
}
void write_elsewhere(void)
{
    set_cursor(10, 20);
    write_text("x");
}
void write_across_the_edge(void)
{
    set_cursor(2, 79);
    write_text("abc");
}
void write_the_same_again(void)
{
    set_cursor(3, 1);
    write_text("c");
}
void write_at_home(void)
{
    set_cursor(1, 1);
    write_text("j");
}
void write_a_few_columns_on(void)
{
    set_cursor(1, 5);
    write_text("!");
}

// Standard output is a terminal of 80x25: the first screen call clears it,
// then each step, brought to the terminal as before a key wait, sends only
// the cells that changed, with the cursor moved between them (or the few
// cells in between sent again, when that is shorter). Exits 1 with what
// differed.
[[noreturn]] void paint_on_a_terminal(const std::vector<painted> &steps)
{
    int terminal;
    int master = open_terminal_pair(80, 25, &terminal);
    if (master < 0)
        exit(2);
    dup2(terminal, STDOUT_FILENO);
    int differences = 0;
    for (const painted &p : steps) {
        p.step();
        console_settle();
        std::string got = read_available(master, 0);
        if (got != p.bytes) {
            fprintf(stderr, "expected \"%s\", got \"%s\"\n", p.bytes, got.c_str());
            differences++;
        }
    }
    exit(differences ? 1 : 0);
}

TEST(terminal_screen, sends_only_changed_cells_and_cursor_moves)
{
    EXPECT_EXIT(paint_on_a_terminal({{clear, "\033[0m\033[H\033[2J"},
                                     {write_hello, "hello"},
                                     {rewrite_as_help, "\033[1;4Hp"},
                                     {write_elsewhere, "\033[10;20Hx"},
                                     {write_across_the_edge, "\033[2;79Hab\033[3;1Hc"},
                                     {write_the_same_again, ""},
                                     {write_at_home, "\033[1;1Hj"},
                                     {write_a_few_columns_on, "elp!"}}),
                ::testing::ExitedWithCode(0), "");
}

// The rows a terminal shows after `bytes`, for the few sequences the
// painter sends: clear, home, a move, and text.
std::vector<std::string> shown_rows(const std::string &bytes)
{
    std::vector<std::string> rows(25, std::string(80, ' '));
    int row = 0, column = 0;
    for (size_t at = 0; at < bytes.size(); at++) {
        if (bytes[at] != '\033') {
            if (row < 25 && column < 80)
                rows[row][column++] = bytes[at];
            continue;
        }
        size_t end = bytes.find_first_of("mHJ", at);
        std::string sequence = bytes.substr(at + 2, end - at - 2);
        if (bytes[end] == 'J')
            rows.assign(25, std::string(80, ' '));
        else if (bytes[end] == 'H' && sequence.empty())
            row = column = 0;
        else if (bytes[end] == 'H')
            sscanf(sequence.c_str(), "%d;%d", &row, &column), row--, column--;
        at = end;
    }
    return rows;
}

// Figures redrawn thousands of times a second: the terminal gets a few of
// them, then the last one whole before the key wait.
[[noreturn]] void write_a_burst(void)
{
    int terminal;
    int master = open_terminal_pair(80, 25, &terminal);
    if (master < 0)
        exit(2);
    dup2(terminal, STDOUT_FILENO);
    clear_screen();
    for (int i = 0; i <= 2000; i++) {
        set_cursor(5, 31);
        write_text("%d", i);
    }
    std::string during = read_available(master, 0);
    console_settle();
    std::string all = during + read_available(master, 0);
    fprintf(stderr, "%s bytes during the burst; row 5 then reads \"%s\"", during.size() < 400 ? "few" : "many",
            shown_rows(all)[4].c_str());
    exit(0);
}

TEST(terminal_screen, coalesces_a_burst_of_writes_and_settles_before_a_key_wait)
{
    EXPECT_EXIT(write_a_burst(), ::testing::ExitedWithCode(0),
                "^few bytes during the burst; row 5 then reads \"" + std::string(30, ' ') + "2000" +
                    std::string(46, ' ') + "\"$");
}

// Until the first screen call the console is a plain stream: a program that
// only writes lines has them on standard output at once, CR LF and all.
[[noreturn]] void write_lines_then_use_the_screen(void)
{
    int ends[2];
    if (pipe(ends) != 0)
        exit(2);
    dup2(ends[1], STDOUT_FILENO);
    write_text("a line\n");
    std::string streamed = read_available(ends[0], 0);
    clear_screen();
    write_text("on the screen");
    std::string during = read_available(ends[0], 0);
    fprintf(stderr, "streamed \"%s\" then \"%s\"", streamed.c_str(), during.c_str());
    _exit(0);  // the screen's rows would go out at exit, into the pipe nobody reads
}

TEST(console, streams_until_the_first_screen_call_then_holds_the_screen_back)
{
    EXPECT_EXIT(write_lines_then_use_the_screen(), ::testing::ExitedWithCode(0),
                "^streamed \"a line\r\n\" then \"\"$");
}

// 64 KB through a pipe of one page, non-blocking as a parent may leave it,
// while a slow reader takes 256 bytes at a time: no write can take more than
// the page, so most come back short, and one into a full pipe meets EAGAIN.
// Every byte must arrive once, in order (numbered lines show where not).
[[noreturn]] void write_through_a_small_pipe(void)
{
    int ends[2];
    if (pipe(ends) != 0 || fcntl(ends[1], F_SETPIPE_SZ, 4096) < 0 || fcntl(ends[1], F_SETFL, O_NONBLOCK) != 0)
        exit(2);
    std::string sent;
    for (int line = 0; line < 8192; line++) {
        char numbered[16];
        snprintf(numbered, sizeof numbered, "%07d\n", line);
        sent += numbered;
    }
    std::string got;
    std::thread reader([&] {
        char buffer[256];
        for (ssize_t read_now; (read_now = read(ends[0], buffer, sizeof buffer)) > 0;) {
            got.append(buffer, (size_t)read_now);
            usleep(200);
        }
    });
    write_all(ends[1], sent.data(), sent.size());
    close(ends[1]);
    reader.join();
    size_t differ = std::mismatch(got.begin(), got.end(), sent.begin(), sent.end()).first - got.begin();
    if (got == sent)
        fprintf(stderr, "all %zu bytes, in order", got.size());
    else
        fprintf(stderr, "%zu bytes of %zu, differing from byte %zu: \"%s\"", got.size(), sent.size(), differ,
                got.substr(differ, 24).c_str());
    exit(0);
}

TEST(write_all, goes_on_after_short_writes_and_a_full_non_blocking_pipe)
{
    EXPECT_EXIT(write_through_a_small_pipe(), ::testing::ExitedWithCode(0), "^all 65536 bytes, in order$");
}

}  // namespace
