// process.cpp: child processes with their input, outputs and exit status, on files or a pseudo-terminal.
#include "process.h"

#include "terminal_pair.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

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

// In the child: its streams in place, then the program.
[[noreturn]] static void start(const std::vector<std::string> &command, const std::vector<std::string> &environment,
                               int in, int out, int err, bool on_a_terminal, const std::string &directory)
{
    if (on_a_terminal) {
        setsid();
        ioctl(in, TIOCSCTTY, 0);
    }
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (chdir(directory.c_str()) != 0)
        _exit(126);
    std::vector<char *> argv, envp;
    for (const std::string &word : command)
        argv.push_back((char *)word.c_str());
    argv.push_back(0);
    for (const std::string &setting : environment)
        envp.push_back((char *)setting.c_str());
    envp.push_back(0);
    execve(argv[0], argv.data(), envp.data());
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
        start(command, environment, on_a_terminal ? terminal : in_fd, out_fd, fileno(err), on_a_terminal,
              setup.directory);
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
    int status = 0;
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (!setup.output_file.empty())
        close(out_fd);
    if (!setup.input_file.empty())
        close(in_fd);
    fclose(in);
    std::string kept = read_all(out);
    if (!on_a_terminal && setup.output_file.empty())
        result.output = kept;
    result.errors = read_all(err);
    return result;
}
