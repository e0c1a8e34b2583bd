// ostrel_process.cpp: temporary trees with exact sizes and dates, and child processes with their output.
#include "ostrel_process.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

const char *const ostrel_binary = OSTREL_BINARY;

int64_t local_noon(int year, int month, int day)
{
    setenv("TZ", scenario_zone, 1);
    tzset();
    struct tm local = {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = 12;
    local.tm_isdst = -1;
    return (int64_t)mktime(&local);
}

int64_t test_clock(void)
{
    return local_noon(1990, 12, 10);
}

std::string make_temp_tree(void)
{
    char path[] = "/tmp/ostrel-test-XXXXXX";
    if (!mkdtemp(path))
        abort();
    chmod(path, 0755);
    return path;
}

void remove_tree(const std::string &path)
{
    // rm goes down relative to each directory, so no depth is too deep.
    run_process({"/bin/rm", "-rf", "--", path}, {}, "");
}

void make_directory(const std::string &path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
    mkdir(path.c_str(), 0755);
}

void set_modified(const std::string &path, int64_t modified)
{
    // lutimes: a link gets the date itself, never the file it points to.
    struct timeval times[2] = {{(time_t)modified, 0}, {(time_t)modified, 0}};
    lutimes(path.c_str(), times);
}

void make_file(const std::string &path, uint64_t size, int64_t modified)
{
    make_directory(path.substr(0, path.rfind('/')));
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ftruncate(fd, (off_t)size) != 0)
        abort();
    close(fd);
    set_modified(path, modified);
}

void make_deep_chain(const std::string &directory, const std::string &name, int levels,
                     const std::string &file_name, uint64_t size, int64_t modified)
{
    make_directory(directory);
    int parent = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
    struct timespec times[2] = {{(time_t)modified, 0}, {(time_t)modified, 0}};
    for (int level = 0; level < levels; level++) {
        if (parent < 0 || mkdirat(parent, name.c_str(), 0755) != 0)
            abort();
        int here = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(parent);
        int file = here < 0 ? -1 : openat(here, file_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file < 0 || ftruncate(file, (off_t)size) != 0 || futimens(file, times) != 0)
            abort();
        close(file);
        parent = here;
    }
    close(parent);
}

static std::string read_all(int fd)
{
    std::string text;
    char buffer[65536];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, (size_t)got);
    close(fd);
    return text;
}

process_result run_process(const std::vector<std::string> &command, const std::vector<std::string> &environment,
                           const std::string &input, const std::string &directory)
{
    // Input and outputs are files, so that no pipe can fill up and stall either side.
    FILE *in = tmpfile(), *out = tmpfile(), *err = tmpfile();
    fwrite(input.data(), 1, input.size(), in);
    fflush(in);
    lseek(fileno(in), 0, SEEK_SET);
    std::vector<std::string> env = environment;
    env.push_back(std::string("TZ=") + scenario_zone);
    pid_t child = fork();
    if (child == 0) {
        dup2(fileno(in), 0);
        dup2(fileno(out), 1);
        dup2(fileno(err), 2);
        if (chdir(directory.c_str()) != 0)
            _exit(126);
        std::vector<char *> argv, envp;
        for (const std::string &word : command)
            argv.push_back((char *)word.c_str());
        argv.push_back(0);
        for (const std::string &setting : env)
            envp.push_back((char *)setting.c_str());
        envp.push_back(0);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    fclose(in);
    process_result result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.output = read_all(dup(fileno(out)));
    result.errors = read_all(dup(fileno(err)));
    fclose(out);
    fclose(err);
    return result;
}

std::vector<std::string> ostrel_environment(const std::string &drives, const std::vector<std::string> &more)
{
    std::vector<std::string> environment = {"OSTREL_DRIVES=" + drives, "OSTREL_CLOCK=" + std::to_string(test_clock())};
    environment.insert(environment.end(), more.begin(), more.end());
    return environment;
}

process_result run_ostrel(const std::string &drives, const std::string &keys, const std::string &directory,
                          bool as_nobody)
{
    std::vector<std::string> command = {ostrel_binary};
    if (as_nobody)
        command = {"/usr/sbin/runuser", "-u", "nobody", "-m", "--", ostrel_binary};
    return run_process(command, ostrel_environment(drives), keys, directory);
}
