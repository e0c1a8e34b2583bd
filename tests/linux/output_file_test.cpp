// output_file_test.cpp: build/ostrel --output=FILE whatever FILE is (a file, a link, a FIFO, a socket, a device), the file beside it gone when a signal ends the run, and the new file made lasting beside FILE.
#include "tests/linux/temp_tree_test.h"
#include "tests/support/case_name.h"
#include "tests/support/ostrel_run.h"
#include "tests/support/trees.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <regex>

namespace {

using ::operator<<;  // a row shows as its name

const char *const old_report = "the old report\n";

// The tree most cases start from: a drive's directory c holding a file,
// and out/report holding the old report.
void with_the_old_report(const std::string &tree)
{
    make_file(tree + "/c/f", 3000, test_clock());
    make_directory(tree + "/out");
    std::ofstream(tree + "/out/report") << old_report;
}

// What a file holds, in a word: the old report, the figures, or its bytes.
std::string content_of(const std::string &bytes)
{
    if (bytes == old_report)
        return "old";
    if (bytes.rfind("# HELP ostrel_", 0) == 0)
        return "metrics";
    return "'" + bytes + "'";
}

// Every entry of the tree's "out" and "real", one line each: a link and
// where it points, a FIFO, a socket, a device, or a file and what it holds.
std::string described(const std::string &tree)
{
    std::string text;
    for (const char *directory : {"out", "real"}) {
        for (const std::string &name : names_in(tree + "/" + directory)) {
            std::string path = tree + "/" + directory + "/" + name;
            struct stat status;
            lstat(path.c_str(), &status);
            text += std::string(directory) + "/" + name;
            if (S_ISLNK(status.st_mode)) {
                char target[4096];
                ssize_t length = readlink(path.c_str(), target, sizeof target);
                text += " -> " + std::string(target, length > 0 ? (size_t)length : 0);
            } else if (S_ISFIFO(status.st_mode)) {
                text += " fifo";
            } else if (S_ISSOCK(status.st_mode)) {
                text += " socket";
            } else if (S_ISBLK(status.st_mode)) {
                text += " block device";
            } else {
                text += ": " + content_of(file_bytes(path));
            }
            text += "\n";
        }
    }
    return text;
}

std::string all_read_from(int fd)
{
    std::string bytes;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, (size_t)got);
    return bytes;
}

// ---- Fixtures: what FILE is, made in "out" (and "real"); each gives the
// descriptor the test reads what was written from afterwards, or -1.

int a_link_to_a_file(const std::string &tree)
{
    std::ofstream(tree + "/real/report") << old_report;
    symlink("../real/report", (tree + "/out/report").c_str());
    return -1;
}

int a_chain_of_links(const std::string &tree)
{
    std::ofstream(tree + "/real/report") << old_report;
    symlink("link", (tree + "/out/report").c_str());
    symlink("../real/report", (tree + "/out/link").c_str());
    return -1;
}

int a_link_to_nowhere(const std::string &tree)
{
    symlink("../real/report", (tree + "/out/report").c_str());
    return -1;
}

// For nobody: "out" is everyone's, "real" root's alone.
int a_link_into_a_directory_nobody_may_write(const std::string &tree)
{
    chmod((tree + "/out").c_str(), 0777);
    return a_link_to_a_file(tree);
}

// The reading end is open (without waiting for a writer) before the run.
int a_fifo_read(const std::string &tree)
{
    mkfifo((tree + "/out/report").c_str(), 0644);
    return open((tree + "/out/report").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

int a_fifo_nobody_reads(const std::string &tree)
{
    return mkfifo((tree + "/out/report").c_str(), 0644) - 1;
}

int a_link_to_a_fifo_read(const std::string &tree)
{
    symlink("../real/fifo", (tree + "/out/report").c_str());
    mkfifo((tree + "/real/fifo").c_str(), 0644);
    return open((tree + "/real/fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

// A stream socket bound at `path`, listening, or closed (its file stays).
int a_socket(const std::string &path, bool listening)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (bind(fd, (sockaddr *)&address, sizeof address) != 0 || listen(fd, 1) != 0 || !listening) {
        close(fd);
        return -1;
    }
    return fd;
}

int a_socket_listened_on(const std::string &tree)
{
    return a_socket(tree + "/out/report", true);
}

int a_socket_nobody_listens_on(const std::string &tree)
{
    return a_socket(tree + "/out/report", false);
}

// Made by root, not in /dev, and never opened.
int a_block_device(const std::string &tree)
{
    return mknod((tree + "/out/report").c_str(), S_IFBLK | 0600, makedev(7, 0)) - 1;
}

int nothing(const std::string &)
{
    return -1;
}

struct kind_case {
    const char *name;
    int (*make)(const std::string &tree);
    std::string output;  // FILE, "{}" the tree
    bool as_nobody;
    int status;
    std::string errors;      // "{}" the tree
    std::string after;       // the tree's "out" and "real" after the run
    std::string read_back;   // what the descriptor the fixture gave read, in a word
    std::string on_output;   // what standard output held, in a word
};

using output_kinds = temp_tree_test<kind_case>;

// Whatever FILE is, it is the same kind of thing after the run: a link
// stays a link, a FIFO a FIFO, /dev/null a character device.
TEST_P(output_kinds, keep_what_file_is)
{
    const kind_case &c = GetParam();
    make_file(tree + "/c/f", 3000, test_clock());
    make_directory(tree + "/out");
    make_directory(tree + "/real");
    int reader = c.make(tree);
    std::string output = with_tree(c.output, tree);
    struct stat before = {}, after = {};
    bool was_there = lstat(output.c_str(), &before) == 0;
    process_result run = run_ostrel_with({"--metrics", "--output=" + output, tree + "/c"}, ostrel_environment(""),
                                         "", c.as_nobody);
    std::string read_back;
    if (reader >= 0) {
        int from = reader, listening = 0;
        socklen_t length = sizeof listening;
        if (getsockopt(reader, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening)
            from = accept4(reader, 0, 0, SOCK_CLOEXEC);
        read_back = content_of(all_read_from(from));
        if (from != reader)
            close(from);
        close(reader);
    }

    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.errors, with_tree(c.errors, tree));
    EXPECT_EQ(run.output.empty() ? "" : content_of(run.output), c.on_output);
    EXPECT_EQ(described(tree), c.after);
    EXPECT_EQ(read_back, c.read_back);
    if (was_there) {
        ASSERT_EQ(lstat(output.c_str(), &after), 0) << output;
        EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << output;
        EXPECT_EQ(after.st_ino, before.st_ino) << output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    kinds, output_kinds,
    ::testing::Values(
        kind_case{"link_to_a_file", a_link_to_a_file, "{}/out/report", false, 0, "",
                  "out/report -> ../real/report\nreal/report: metrics\n", "", ""},
        kind_case{"chain_of_links", a_chain_of_links, "{}/out/report", false, 0, "",
                  "out/link -> ../real/report\nout/report -> link\nreal/report: metrics\n", "", ""},
        kind_case{"link_to_nowhere_makes_its_target", a_link_to_nowhere, "{}/out/report", false, 0, "",
                  "out/report -> ../real/report\nreal/report: metrics\n", "", ""},
        kind_case{"link_into_a_directory_nobody_may_write", a_link_into_a_directory_nobody_may_write,
                  "{}/out/report", true, 1,
                  "ostrel: cannot write '{}/out/report' (a link to '{}/out/../real/report'): Permission denied\n",
                  "out/report -> ../real/report\nreal/report: old\n", "", ""},
        kind_case{"fifo_read", a_fifo_read, "{}/out/report", false, 0, "", "out/report fifo\n", "metrics", ""},
        kind_case{"fifo_nobody_reads", a_fifo_nobody_reads, "{}/out/report", false, 1,
                  "ostrel: cannot write '{}/out/report': no process reads the FIFO\n", "out/report fifo\n", "", ""},
        kind_case{"link_to_a_fifo_read", a_link_to_a_fifo_read, "{}/out/report", false, 0, "",
                  "out/report -> ../real/fifo\nreal/fifo fifo\n", "metrics", ""},
        kind_case{"socket_listened_on", a_socket_listened_on, "{}/out/report", false, 0, "", "out/report socket\n",
                  "metrics", ""},
        kind_case{"socket_nobody_listens_on", a_socket_nobody_listens_on, "{}/out/report", false, 1,
                  "ostrel: cannot write '{}/out/report': Connection refused\n", "out/report socket\n", "", ""},
        kind_case{"block_device", a_block_device, "{}/out/report", false, 1,
                  "ostrel: cannot write '{}/out/report': a block device is never written\n",
                  "out/report block device\n", "", ""},
        kind_case{"dev_null", nothing, "/dev/null", false, 0, "", "", "", ""},
        kind_case{"dev_stdout", nothing, "/dev/stdout", false, 0, "", "", "", "metrics"}),
    case_name());

// `command` started with exactly `environment`, `input` its standard input
// and `output` its standard output (-1: /dev/null), its errors to
// /dev/null, for a test that holds the other ends itself.
pid_t start_program(std::vector<std::string> command, std::vector<std::string> environment, int input, int output)
{
    std::vector<char *> argv, envp;
    for (std::string &word : command)
        argv.push_back(word.data());
    argv.push_back(0);
    for (std::string &setting : environment)
        envp.push_back(setting.data());
    envp.push_back(0);
    pid_t child = fork();
    if (child == 0) {
        int nowhere = open("/dev/null", O_RDWR);
        dup2(input >= 0 ? input : nowhere, 0);
        dup2(output >= 0 ? output : nowhere, 1);
        dup2(nowhere, 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return child;
}

// A name of a descriptor the program has open is that descriptor, whatever
// it is: a socket (as systemd's journal gives a service for its standard
// output) cannot be opened by name, nor is it to be connected to anew.
TEST(output_descriptor, on_a_socket_is_written_as_it_stands)
{
    std::string tree = make_temp_tree();
    make_file(tree + "/c/f", 3000, test_clock());
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    pid_t child = start_program({ostrel_binary, "--metrics", "--output=/dev/stdout", tree + "/c"},
                                ostrel_environment(""), -1, ends[1]);
    close(ends[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, (size_t)got);
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    remove_tree(tree);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(content_of(output), "metrics") << output;
}

// ---- A signal that ends the run: FILE as it was, nothing beside it

struct signal_case {
    const char *name;
    int number;
    const char *document;
    bool with_a_scan = false;  // --save=out/scan too, over an old scan
};

using output_signalled = temp_tree_test<signal_case>;

// No directory is named, so the run waits at the prompt for a key from a
// pipe the test holds open: the signal comes while the run is surely on,
// once the file beside FILE is there (inotify says when).
TEST_P(output_signalled, leaves_no_file_beside_file)
{
    const signal_case &c = GetParam();
    with_the_old_report(tree);
    std::vector<std::string> command = {ostrel_binary, c.document, "--output=" + tree + "/out/report"};
    if (c.with_a_scan) {
        std::ofstream(tree + "/out/scan") << old_report;
        command.push_back("--save=" + tree + "/out/scan");
    }
    int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(inotify_add_watch(watch, (tree + "/out").c_str(), IN_CREATE), 0);
    int keys[2];
    ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
    pid_t child = start_program(command, ostrel_environment("C=" + tree + "/c"), keys[0], -1);
    close(keys[0]);
    // Only a run that never makes its files waits the whole minute: one
    // file beside each FILE.
    int made = 0, to_make = c.with_a_scan ? 2 : 1;
    for (pollfd event = {watch, POLLIN, 0}; made < to_make && poll(&event, 1, 60000) == 1;) {
        alignas(inotify_event) char events[4096];
        ssize_t length = read(watch, events, sizeof events);
        for (ssize_t at = 0; at < length; at += (ssize_t)sizeof(inotify_event) + ((inotify_event *)(events + at))->len)
            made++;
    }
    bool was_made = made == to_make;
    kill(child, c.number);
    int status = 0;
    waitpid(child, &status, 0);
    close(keys[1]);
    close(watch);

    EXPECT_TRUE(was_made);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.number) << status;
    EXPECT_EQ(described(tree), c.with_a_scan ? "out/report: old\nout/scan: old\n" : "out/report: old\n");
}

INSTANTIATE_TEST_SUITE_P(signals, output_signalled,
                         ::testing::Values(signal_case{"sigterm_metrics", SIGTERM, "--metrics"},
                                           signal_case{"sigint_json", SIGINT, "--json"},
                                           signal_case{"sighup_rows", SIGHUP, "--rows"},
                                           signal_case{"sigterm_json_and_its_scan", SIGTERM, "--json", true},
                                           signal_case{"sigint_rows_and_their_scan", SIGINT, "--rows", true}),
                         case_name());

// A failure that ends the run at once, without the exit handlers (keys
// that cannot be read: standard input a directory), takes it away too.
TEST(output_broken_off, by_keys_that_cannot_be_read)
{
    std::string tree = make_temp_tree();
    with_the_old_report(tree);
    process_setup setup;
    setup.input_file = "/";
    process_result run = run_ostrel_with({"--metrics", "--output=" + tree + "/out/report"},
                                         ostrel_environment("C=" + tree + "/c"), "", false, setup);
    std::string after = described(tree);
    remove_tree(tree);

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "ostrel: cannot read keys: Is a directory\n");
    EXPECT_EQ(after, "out/report: old\n");
}

// ---- The new file: made beside FILE, on the disk before it takes FILE's name

// From a working directory nobody may write, FILE in another: the file is
// made beside FILE all the same.
TEST(output_made, beside_file_not_in_the_working_directory)
{
    std::string tree = make_temp_tree();
    make_file(tree + "/c/f", 3000, test_clock());
    make_directory(tree + "/here");
    make_directory(tree + "/out");
    chmod((tree + "/here").c_str(), 0555);
    chmod((tree + "/out").c_str(), 0777);
    std::ofstream(tree + "/out/report") << old_report;
    process_setup setup;
    setup.directory = tree + "/here";
    process_result run = run_ostrel_with({"--metrics", "--output=" + tree + "/out/report", tree + "/c"},
                                         ostrel_environment(""), "", true, setup);
    std::string after = described(tree);
    remove_tree(tree);

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(after, "out/report: metrics\n");
}

// What the kernel was asked, under strace: the new file's data is flushed
// to the disk before it is renamed over FILE, so that a crash between the
// two never leaves an empty FILE. (A sanitized build's leak check cannot
// run under a tracer, and would end the run.)
TEST(output_made, lasting_before_it_is_renamed)
{
    std::string tree = make_temp_tree();
    with_the_old_report(tree);
    std::string trace = tree + "/trace";
    process_result run = run_process({"/usr/bin/strace", "-f", "-qq", "-o", trace, "-e",
                                      "trace=openat,fsync,fdatasync,rename,renameat,renameat2", ostrel_binary,
                                      "--metrics", "--output=" + tree + "/out/report", tree + "/c"},
                                     ostrel_environment("", {"ASAN_OPTIONS=detect_leaks=0"}), "");
    // Each call that names "out", or flushes, as "call(arguments) = result"
    // with the tree as "{}", the name made as ".report.XXXXXX" and its
    // descriptor, whatever number it was, as "FD".
    std::string calls, made;
    for (std::string line : lines_of(file_bytes(trace))) {
        line = std::regex_replace(std::regex_replace(line, std::regex("^[0-9]+ +"), ""), std::regex(" +="), " =");
        line = std::regex_replace(line, std::regex("\\.report\\.[A-Za-z0-9]{6}"), ".report.XXXXXX");
        for (size_t at; (at = line.find(tree)) != std::string::npos;)
            line.replace(at, tree.size(), "{}");
        std::smatch opened;
        bool in_out = line.find("{}/out") != std::string::npos;
        if (in_out && std::regex_match(line, opened, std::regex("openat\\(AT_FDCWD, (\"[^\"]*\"),.* = ([0-9]+)"))) {
            made = opened[2];
            line = "openat(" + opened[1].str() + ") = FD";
        }
        if (!made.empty())
            line = std::regex_replace(line, std::regex("\\(" + made + "\\)"), "(FD)");
        if (in_out || line.find("sync(") != std::string::npos)
            calls += line + "\n";
    }
    remove_tree(tree);

    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(calls, "openat(\"{}/out/.report.XXXXXX\") = FD\n"
                     "fsync(FD) = 0\n"
                     "rename(\"{}/out/.report.XXXXXX\", \"{}/out/report\") = 0\n");
}

}  // namespace
