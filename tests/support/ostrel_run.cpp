// ostrel_run.cpp: build/ostrel started with its settings, as the test's user or as nobody.
#include "tests/support/ostrel_run.h"

#include "tests/support/trees.h"

#include <stdlib.h>
#include <sys/stat.h>

const char *const ostrel_binary = OSTREL_BINARY;

std::vector<std::string> ostrel_environment(const std::string &drives, const std::vector<std::string> &more,
                                            int64_t clock, const std::string &zone)
{
    std::vector<std::string> environment = {"OSTREL_DRIVES=" + drives, "OSTREL_CLOCK=" + std::to_string(clock),
                                            "TZ=" + zone};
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
    command.insert(command.begin(), {"/usr/sbin/runuser", "-u", "nobody", "-m", "--"});
    process_result run = run_process(command, environment, keys, setup);
    remove_tree(copy_directory);
    return run;
}

process_result run_ostrel(const std::string &drives, const std::string &keys)
{
    return run_ostrel_with({}, ostrel_environment(drives), keys);
}
