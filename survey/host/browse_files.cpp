// browse_files.cpp: the browser's list of a directory's own old files: the directory read again, each file dated and placed in its row as the walk places it.
#include "survey/host/browse_files.h"

#include "survey/age_buckets.h"
#include "survey/host/older_than.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// Builds the sorted list of old files lying directly in one directory. read_old_files splits the
// asked path into the drive's directory and the rest, list_old_files makes one pass over the
// entries, and file_time picks the timestamp used both for the age test and in the result. The
// list is handed over only when the whole pass succeeds; on an error the partial list is freed.
static int64_t file_time(const struct stat &status, host_file_clock clock)
{
    if (clock == host_accessed)
        return (int64_t)status.st_atim.tv_sec;
    if (clock == host_changed)
        return (int64_t)status.st_ctim.tv_sec;
    return (int64_t)status.st_mtim.tv_sec;
}

static int largest_first(const void *a, const void *b)
{
    const old_file &one = *(const old_file *)a, &other = *(const old_file *)b;
    if (one.size != other.size)
        return one.size > other.size ? -1 : 1;
    return strcmp(one.name, other.name);
}

void free_old_files(old_file *files, size_t count)
{
    for (size_t i = 0; i < count; i++)
        free(files[i].name);
    free(files);
}

static int list_old_files(const old_files_asked &asked, const char *drive_directory, const char *below,
                          old_file **files, size_t *count)
{
    int fd = open(asked.path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *directory = fd >= 0 ? fdopendir(fd) : 0;
    if (!directory) {
        // Kept before close, which may change errno.
        int error = errno;
        if (fd >= 0)
            close(fd);
        return error;
    }
    old_file *list = 0;
    size_t listed = 0, capacity = 0;
    int error = 0;
    for (;;) {
        // readdir returns null both at the end and on failure; errno cleared first tells them
        // apart.
        errno = 0;
        struct dirent *entry = readdir(directory);
        if (!entry) {
            error = errno;
            break;
        }
        if (is_dot_entry(entry->d_name, strlen(entry->d_name)))
            continue;
        struct stat status;
        if (fstatat(dirfd(directory), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            error = errno;
            break;
        }
        if (S_ISDIR(status.st_mode) || host_file_left_out(drive_directory, below, entry->d_name))
            continue;
        int64_t seconds = file_time(status, asked.clock);
        // With edge 3, a file classified in row 3 is skipped and one in row 4 is kept.
        if (asked.edge < 0 ? !older_time(seconds) : classify_file_date(host_file_date(seconds)) <= asked.edge)
            continue;
        if (listed == capacity) {
            capacity = capacity ? capacity * 2 : 64;
            old_file *grown = (old_file *)realloc(list, capacity * sizeof(old_file));
            if (!grown) {
                error = ENOMEM;
                break;
            }
            list = grown;
        }
        // The entry's name may be overwritten by the next readdir, so the list owns a copy.
        char *name = strdup(entry->d_name);
        if (!name) {
            error = ENOMEM;
            break;
        }
        // st_blocks counts units of 512 bytes: 8 blocks give 4096.
        uint64_t size = asked.allocated ? (uint64_t)status.st_blocks * 512 : (uint64_t)status.st_size;
        list[listed++] = old_file{name, size, seconds};
    }
    // Closes fd too, which fdopendir took over.
    closedir(directory);
    if (error) {
        free_old_files(list, listed);
        return error;
    }
    qsort(list, listed, sizeof(old_file), largest_first);
    *files = list;
    *count = listed;
    return 0;
}

int read_old_files(const old_files_asked &asked, old_file **files, size_t *count)
{
    *files = 0;
    *count = 0;
    char *drive_directory = strndup(asked.path, asked.drive_length);
    if (!drive_directory)
        return ENOMEM;
    const char *below = asked.path + asked.drive_length;
    // Steps over the separator, if there is one: "/mnt/c/data" with a drive_length of 6 leaves
    // "data", and "/mnt/c" leaves "".
    below += *below == '/';
    int error = list_old_files(asked, drive_directory, below, files, count);
    free(drive_directory);
    return error;
}
