// process.cpp: child processes with their input, outputs and exit status, on files or a pseudo-terminal.
#include "tests/support/process.h"

#include "tests/support/terminal_pair.h"

#include <errno.h>
#include <fcntl.h>
#include <regex.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <sstream>

static std::string read_all(FILE *file)
{
    std::string text;
    char buffer[65536];
    fflush(file);
    rewind(file);
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, got);
    fclose(file);
    return text;
}

// A pipe of one page whose writing end is non-blocking, filled up; the
// reading end in `ends[0]`, and the number of bytes filled in.
static size_t open_full_pipe(int ends[2])
{
    if (pipe2(ends, O_CLOEXEC) != 0 || fcntl(ends[1], F_SETPIPE_SZ, 4096) < 0 ||
        fcntl(ends[1], F_SETFL, O_NONBLOCK) != 0)
        return 0;
    size_t filled = 0;
    char filling[512];
    memset(filling, '#', sizeof filling);
    for (ssize_t put; (put = write(ends[1], filling, sizeof filling)) > 0;)
        filled += (size_t)put;
    return filled;
}

// Whether the process `child` sleeps in poll, as a writer does that waits
// for room in a full non-blocking pipe.
static bool asleep_in_poll(pid_t child)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/wchan", (int)child);
    FILE *file = fopen(path, "r");
    if (!file)
        return false;
    char where[128] = "";
    bool polling = fgets(where, sizeof where, file) && strstr(where, "poll");
    fclose(file);
    return polling;
}

// Waits until `child` sleeps in poll or has ended (a zombie until waited
// for), looking each millisecond: a writer that never sleeps (one that
// tries again at once) is drained after a few seconds all the same.
static void wait_for_a_writer_waiting(pid_t child)
{
    for (int looks = 0; looks < 5000 && !asleep_in_poll(child); looks++) {
        siginfo_t info = {};
        if (waitid(P_PID, (id_t)child, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child)
            return;
        usleep(1000);
    }
}

// Everything the pipe gives until its writers are gone, a few bytes at a
// time with a pause after each, as a slow reader takes them.
static std::string drain_slowly(int fd)
{
    std::string bytes;
    char buffer[256];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        bytes.append(buffer, (size_t)got);
        usleep(1000);
    }
    return bytes;
}

// In the child: its streams in place, then the program.
[[noreturn]] static void start(const std::vector<std::string> &command, const std::vector<std::string> &environment,
                               int in, int out, int err, bool on_a_terminal, const process_setup &setup)
{
    if (on_a_terminal) {
        setsid();
        ioctl(in, TIOCSCTTY, 0);
    }
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (chdir(setup.directory.c_str()) != 0)
        _exit(126);
    // A limit that cannot be set fails the run as a chdir that fails does,
    // rather than letting the program run without it.
    struct rlimit files = {(rlim_t)setup.open_files, (rlim_t)setup.open_files};
    if (setup.open_files && setrlimit(RLIMIT_NOFILE, &files) != 0)
        _exit(126);
    struct rlimit stack = {(rlim_t)setup.stack_kilobytes << 10, (rlim_t)setup.stack_kilobytes << 10};
    if (setup.stack_kilobytes && setrlimit(RLIMIT_STACK, &stack) != 0)
        _exit(126);
    struct rlimit space = {(rlim_t)setup.address_space_kilobytes << 10, (rlim_t)setup.address_space_kilobytes << 10};
    if (setup.address_space_kilobytes && setrlimit(RLIMIT_AS, &space) != 0)
        _exit(126);
    std::vector<char *> argv, envp;
    for (const std::string &word : command)
        argv.push_back((char *)word.c_str());
    argv.push_back(0);
    for (const std::string &setting : environment)
        envp.push_back((char *)setting.c_str());
    envp.push_back(0);
    execve(argv[0], argv.data(), envp.data());
    // Said on the program's own standard error, so that a test shows why.
    dprintf(2, "cannot run %s: %s\n", argv[0], strerror(errno));
    _exit(127);
}

process_result run_process(const std::vector<std::string> &command, const std::vector<std::string> &environment,
                           const std::string &input, const process_setup &setup)
{
    process_result result{-1, "", "", true};
    // Files, not pipes, so that neither side can stall on a full pipe.
    FILE *in = tmpfile(), *out = tmpfile(), *err = tmpfile();
    fwrite(input.data(), 1, input.size(), in);
    fflush(in);
    rewind(in);
    int out_fd = fileno(out);
    if (!setup.output_file.empty())
        out_fd = open(setup.output_file.c_str(), O_WRONLY | O_CLOEXEC);
    int full_pipe[2] = {-1, -1};
    size_t filling = 0;
    if (setup.output_full_pipe) {
        if ((filling = open_full_pipe(full_pipe)) == 0)
            return result;
        out_fd = full_pipe[1];
    }
    int in_fd = fileno(in);
    if (!setup.input_file.empty())
        in_fd = open(setup.input_file.c_str(), O_RDONLY | O_CLOEXEC);
    int terminal = -1, controlling = -1;
    bool on_a_terminal = setup.columns > 0;
    if (on_a_terminal && (controlling = open_terminal_pair(setup.columns, setup.rows, &terminal)) < 0)
        return result;
    struct termios modes_before = {}, modes_after = {};
    if (on_a_terminal) {
        tcgetattr(controlling, &modes_before);
        if (setup.output_file.empty())
            out_fd = terminal;
    }
    pid_t child = fork();
    if (child == 0)
        start(command, environment, on_a_terminal ? terminal : in_fd, out_fd, fileno(err), on_a_terminal, setup);
    if (on_a_terminal) {
        close(terminal);
        // The keys are typed at once: the terminal holds them until read.
        if (write(controlling, input.data(), input.size()) != (ssize_t)input.size())
            perror("typing into the terminal");
        result.output = read_available(controlling, -1);
        // The controlling side reports the modes of the program's side.
        tcgetattr(controlling, &modes_after);
        result.modes_kept = memcmp(&modes_before, &modes_after, sizeof modes_before) == 0;
        close(controlling);
    }
    if (setup.output_full_pipe) {
        close(full_pipe[1]);
        wait_for_a_writer_waiting(child);
        std::string drained = drain_slowly(full_pipe[0]);
        result.output = drained.size() > filling ? drained.substr(filling) : "";
        close(full_pipe[0]);
    }
    int status = 0;
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (!setup.output_file.empty())
        close(out_fd);
    if (!setup.input_file.empty())
        close(in_fd);
    fclose(in);
    std::string kept = read_all(out);
    if (!on_a_terminal && setup.output_file.empty() && !setup.output_full_pipe)
        result.output = kept;
    result.errors = read_all(err);
    return result;
}

process_result run_in_child(const std::function<void()> &body)
{
    process_result result{-1, "", "", true};
    FILE *out = tmpfile(), *err = tmpfile();
    // What this process has buffered goes out once, not again from the child.
    fflush(stdout);
    fflush(stderr);
    pid_t child = fork();
    if (child == 0) {
        // Only the two streams: the body counts and limits descriptors.
        dup2(fileno(out), STDOUT_FILENO);
        dup2(fileno(err), STDERR_FILENO);
        close(fileno(out));
        close(fileno(err));
        body();
        fflush(stdout);
        fflush(stderr);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.output = read_all(out);
    result.errors = read_all(err);
    return result;
}

::testing::AssertionResult exited_telling(const process_result &child, const std::string &pattern)
{
    regex_t expression;
    if (regcomp(&expression, pattern.c_str(), REG_EXTENDED | REG_NOSUB) != 0)
        return ::testing::AssertionFailure() << "not an expression: " << pattern;
    bool matches = regexec(&expression, child.errors.c_str(), 0, 0, 0) == 0;
    regfree(&expression);
    if (child.status == 0 && matches)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the child exited with status " << child.status << ", telling \""
                                         << child.errors << "\", not matching \"" << pattern << "\"";
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
