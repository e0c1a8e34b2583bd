// vanishing_directory.cpp: a preload for build/ostrel whose directory VANISHING_DIRECTORY is there at the first look and gone (or out of reach for lack of memory) at every later one, as a directory renamed away between two looks is.
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

// The program looks at a directory it is given by stat() and realpath();
// what the kernel does in between is the test's to decide. The error of the
// later looks is VANISHING_ERROR (a number), ENOENT unless set.
static int looks;

static bool vanished(const char *path)
{
    const char *vanishing = getenv("VANISHING_DIRECTORY");
    if (!vanishing || strcmp(path, vanishing) != 0 || looks++ == 0)
        return false;
    const char *error = getenv("VANISHING_ERROR");
    errno = error ? atoi(error) : ENOENT;
    return true;
}

extern "C" int stat(const char *path, struct stat *status)
{
    static int (*real)(const char *, struct stat *) = (int (*)(const char *, struct stat *))dlsym(RTLD_NEXT, "stat");
    return vanished(path) ? -1 : real(path, status);
}

extern "C" char *realpath(const char *path, char *resolved)
{
    static char *(*real)(const char *, char *) = (char *(*)(const char *, char *))dlsym(RTLD_NEXT, "realpath");
    return vanished(path) ? 0 : real(path, resolved);
}
