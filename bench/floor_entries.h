// floor_entries.h: what both floors do with one getdents64 read: each subdirectory named, each file's size by one statx.
#ifndef BENCH_FLOOR_ENTRIES_H
#define BENCH_FLOOR_ENTRIES_H

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

struct linux_dirent64 {
    unsigned long long d_ino;
    long long d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// The entries of one read of `directory`, "." and ".." passed over: each
// subdirectory's name to `subdirectory`; the bytes of the rest, returned.
template <class Subdirectory>
unsigned long long floor_entries(int directory, const char *buffer, long length, Subdirectory subdirectory)
{
    unsigned long long bytes = 0;
    for (long at = 0; at < length;) {
        const linux_dirent64 *entry = (const linux_dirent64 *)(buffer + at);
        at += entry->d_reclen;
        const char *name = entry->d_name;
        if (name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2])))
            continue;
        if (entry->d_type == DT_DIR) {
            subdirectory(name);
            continue;
        }
        struct statx status;
        if (statx(directory, name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_SIZE | STATX_MTIME, &status) == 0)
            bytes += status.stx_size;
    }
    return bytes;
}

#endif
