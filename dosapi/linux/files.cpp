// files.cpp: open_for_reading, seek_file, read_file (dosapi.h), host_open_file_or_in_directory (host.h): files on Linux opened, sought and read as DOS programs expect.
#include "dosapi/dosapi.h"
#include "dosapi/host.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

// Only a regular file opens: a directory, a FIFO or a device is refused.
// The open is non-blocking so that a FIFO with no writer cannot stall it;
// reads of the regular file that remains block as usual.
static int16_t keep_if_regular(int fd)
{
    if (fd < 0)
        return -1;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || fd > INT16_MAX) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return (int16_t)fd;
}

// DOS names are case-blind, and a file copied from a DOS disk often arrives
// in lower case: the one entry of the directory whose name matches ignoring
// case stands in for a bare name that does not exist as given. Two such
// entries leave it unclear which is meant, so neither is taken.
static bool find_case_blind(int directory, const char *name, char *found, size_t found_size)
{
    int listed = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0)
        return false;
    DIR *entries = fdopendir(listed);
    if (!entries) {
        close(listed);
        return false;
    }
    int matches = 0;
    while (struct dirent *entry = readdir(entries)) {
        if (strcasecmp(entry->d_name, name) == 0 && strlen(entry->d_name) < found_size) {
            strcpy(found, entry->d_name);
            matches++;
        }
    }
    closedir(entries);
    return matches == 1;
}

static const int open_flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;

// `name` in `directory` (AT_FDCWD for the working directory), the exact
// name first; a descriptor, or -1.
static int open_in(int directory, const char *name)
{
    int fd = openat(directory, name, open_flags);
    char found[dos_name_max];
    if (fd < 0 && errno == ENOENT && !strchr(name, '/') && find_case_blind(directory, name, found, sizeof found))
        fd = openat(directory, found, open_flags);
    return fd;
}

int16_t open_for_reading(const char *name)
{
    return keep_if_regular(open_in(AT_FDCWD, name));
}

// The directory is taken by O_PATH, so that one we may search but not
// list still gives its file by the exact name, as the working directory does.
int16_t host_open_file_or_in_directory(const char *path, const char *name)
{
    int directory = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return errno == ENOTDIR ? keep_if_regular(open(path, open_flags)) : -1;
    int fd = open_in(directory, name);
    close(directory);
    return keep_if_regular(fd);
}

int32_t seek_file(int16_t handle, int32_t offset)
{
    if (offset < 0)
        return -1;
    off_t position = lseek(handle, offset, SEEK_SET);
    return position < 0 ? -1 : (int32_t)position;
}

// A read may return fewer bytes than asked without being at the end (a slow
// or network file system, a signal): keep reading until the count or the end.
int16_t read_file(int16_t handle, void *buffer, uint16_t count)
{
    size_t total = 0;
    while (total < count) {
        ssize_t got = read(handle, (char *)buffer + total, count - total);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        total += (size_t)got;
    }
    return (int16_t)total;
}
