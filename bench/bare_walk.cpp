// bare_walk.cpp: the least a walk can do, as the benchmark's floor: getdents64 and one statx per file, depth first.
//
// Usage: bare_walk DIRECTORY; prints the bytes of every file below it. Each
// directory is opened below its parent, listed whole, its files looked at,
// then its subdirectories walked; nothing else is done.
#include "floor_entries.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <vector>

static unsigned long long total;

static void walk(int directory)
{
    static char buffer[65536];
    std::vector<std::string> subdirectories;
    for (long got; (got = syscall(SYS_getdents64, directory, buffer, sizeof buffer)) > 0;)
        total += floor_entries(directory, buffer, got, [&](const char *name) { subdirectories.push_back(name); });
    for (const std::string &name : subdirectories) {
        int below = openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (below >= 0) {
            walk(below);
            close(below);
        }
    }
}

int main(int argc, char **argv)
{
    int root = argc == 2 ? open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (root < 0) {
        fprintf(stderr, "usage: bare_walk DIRECTORY\n");
        return 1;
    }
    walk(root);
    printf("%llu\n", total);
    return 0;
}
