// ostrel_process.cpp: temporary trees with exact sizes and dates, and child processes with their output.
#include "tests/linux/ostrel_process.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

// Builds directory trees with exact sizes and modification dates, and runs the ostrel binary on
// them as a child process. Dates are worked out as local time in a fixed zone, and the same zone
// and a fixed clock go into the child's environment, so ages come out the same on each run. Trees
// are made under /tmp and stay there until remove_tree is called. Setup steps that a test cannot
// do without abort the process when they fail.
const char *const ostrel_binary = OSTREL_BINARY;

int64_t local_instant(const char *zone, int year, int month, int day, int hour, int minute)
{
    // The zone stays set for this whole process after the return, so later local time conversions
    // use it too.
    setenv("TZ", zone, 1);
    tzset();
    return local_seconds(year, month, day, hour, minute);
}

int64_t local_noon(int year, int month, int day)
{
    return local_instant(scenario_zone, year, month, day, 12, 0);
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
    // mkdtemp makes the directory with mode 0700; without this, nobody could not enter the one
    // that holds its copy of the binary.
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
    // Makes each parent in turn: for "/tmp/a/b", first "/tmp", then "/tmp/a", and "b" after the
    // loop. The search starts at 1 to skip the leading slash. Results are ignored, since a
    // directory that exists already is no error here.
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

// ftruncate sets the size without writing data, so a huge file takes hardly any disk space. The
// path must hold a slash: without one, the directory would be made under the file's own name and
// the open would abort.
void make_file(const std::string &path, uint64_t size, int64_t modified)
{
    make_directory(path.substr(0, path.rfind('/')));
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ftruncate(fd, (off_t)size) != 0)
        abort();
    close(fd);
    set_modified(path, modified);
}

// Each level is reached from its parent's descriptor, so the whole path may grow longer than
// PATH_MAX. With name "a", file "f" and 2 levels it makes a/f and a/a/f.
void make_deep_chain(const std::string &directory, const std::string &name, int levels,
                     const std::string &file_name, uint64_t size, int64_t modified)
{
    make_directory(directory);
    int parent = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
    struct timeval times[2] = {{(time_t)modified, 0}, {(time_t)modified, 0}};
    for (int level = 0; level < levels; level++) {
        if (parent < 0 || mkdirat(parent, name.c_str(), 0755) != 0)
            abort();
        int here = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY);
        // Closed at every level, or a chain of thousands would run out of descriptors.
        close(parent);
        int file = here < 0 ? -1 : openat(here, file_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file < 0 || ftruncate(file, (off_t)size) != 0 || futimes(file, times) != 0)
            abort();
        close(file);
        parent = here;
    }
    close(parent);
}

std::vector<std::string> ostrel_environment(const std::string &drives, const std::vector<std::string> &more)
{
    std::vector<std::string> environment = {"OSTREL_DRIVES=" + drives, "OSTREL_CLOCK=" + std::to_string(test_clock()),
                                            std::string("TZ=") + scenario_zone};
    environment.insert(environment.end(), more.begin(), more.end());
    return environment;
}

process_result run_ostrel_with(const std::vector<std::string> &arguments, const std::vector<std::string> &environment,
                               const std::string &keys, bool as_nobody, const process_setup &setup)
{
    std::vector<std::string> command = {ostrel_binary};
    command.insert(command.end(), arguments.begin(), arguments.end());
    if (!as_nobody)
        return run_process(command, environment, keys, setup);
    // nobody runs a copy in a directory of its own under /tmp: the build
    // may sit below a directory only its owner can enter, as a clone in
    // root's home does on Debian (mode 700).
    std::string copy_directory = make_temp_tree();
    command[0] = copy_directory + "/ostrel";
    if (run_process({"/bin/cp", "--", ostrel_binary, command[0]}, {}, "").status != 0 ||
        chmod(command[0].c_str(), 0755) != 0)
        abort();
    // Goes in front only now that command[0] names the copy. With -m, runuser keeps the
    // environment, so the drives and the clock still reach ostrel.
    command.insert(command.begin(), {"/usr/sbin/runuser", "-u", "nobody", "-m", "--"});
    process_result run = run_process(command, environment, keys, setup);
    remove_tree(copy_directory);
    return run;
}

process_result run_ostrel(const std::string &drives, const std::string &keys, const std::string &directory,
                          bool as_nobody)
{
    process_setup setup;
    setup.directory = directory;
    return run_ostrel_with({}, ostrel_environment(drives), keys, as_nobody, setup);
}
