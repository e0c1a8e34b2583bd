// long_names_fs.cpp: a read-only FUSE file system serving one fixed tree whose names are 300 to 1,024 bytes long, a wide one served slowly, or one whose directory fails its first opens.
//
// Usage: long_names_fs MOUNT_POINT MODIFIED [slow | failing ERRNO TIMES], MODIFIED being the files' modification
// time in seconds since 1970. It stays in the foreground, single-threaded, until the mount is taken away. With
// `slow` it serves the slow tree instead, on as many threads as requests come in, each request answered after a
// millisecond's sleep, as a slow disk or a network answers, and nothing kept by the kernel, so the CPUs sit idle
// while the walk waits. With `failing` it serves the failing tree, whose directory b refuses the first TIMES
// opens of each process with the error number ERRNO, as a server that hiccups does.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace {

// `bytes` bytes of one 3-byte UTF-8 character, padded with '_' where 3 does
// not divide them. 1,024 is the longest name a search record holds.
std::string long_name(const char *character, size_t bytes)
{
    std::string name;
    while (name.size() + 3 <= bytes)
        name += character;
    name.append(bytes - name.size(), '_');
    return name;
}

struct entry {
    std::string path;  // from the root, which is "/"
    bool directory;
    uint64_t size;
    ino_t inode;  // two entries of one inode are two hard links of one file
};

const std::string side = "/" + long_name("文", 300);
const std::string top = "/" + long_name("目", 1024);
const std::string middle = top + "/" + long_name("录", 360);

// Every size a power of two times a million, so a report's total tells
// which file was missed or counted twice.
const std::vector<entry> long_names_tree = {
    {"/", true, 0, 1},
    {side, true, 0, 2},
    {side + "/" + long_name("件", 1000), false, 1000000, 3},
    {side + "/" + long_name("件", 300), false, 2000000, 4},
    {top, true, 0, 5},
    {middle, true, 0, 6},
    {middle + "/" + long_name("档", 1024), false, 4000000, 7},
    {middle + "/" + long_name("档", 1000), false, 8000000, 8},
    {middle + "/" + long_name("连", 300), false, 16000000, 9},
    {side + "/" + long_name("连", 360), false, 16000000, 9},
    {"/short", false, 32000000, 10},
};

// The slow tree: first a directory whose name, 1,100 bytes, no search
// record holds, so a walk passes it by, with two directories in it; then
// 200 directories each holding a file of a million bytes.
std::vector<entry> slow_tree(void)
{
    std::string passed_by = "/" + long_name("长", 1100);
    std::vector<entry> tree = {{"/", true, 0, 1}, {passed_by, true, 0, 2}, {passed_by + "/a", true, 0, 3},
                               {passed_by + "/b", true, 0, 4}};
    for (int i = 0; i < 200; i++) {
        std::string directory = "/d" + std::to_string(i);
        ino_t inode = (ino_t)tree.size() + 1;
        tree.push_back({directory, true, 0, inode});
        tree.push_back({directory + "/f", false, 1000000, inode + 1});
    }
    return tree;
}

// The failing tree: three directories of a file each, b the one that fails.
const std::vector<entry> failing_tree = {
    {"/", true, 0, 1},
    {"/a", true, 0, 2},
    {"/a/f", false, 1000000, 3},
    {"/b", true, 0, 4},
    {"/b/f", false, 2000000, 5},
    {"/c", true, 0, 6},
    {"/c/f", false, 4000000, 7},
};

std::vector<entry> tree;
int64_t modified;
bool slow;
int failure_error, failures_per_process;
std::map<long, int> opens_of_b;  // by process

// The slow tree's requests wait, as a slow disk's do.
void answer_slowly(void)
{
    if (slow)
        usleep(1000);
}

const entry *find_entry(const char *path)
{
    for (const entry &e : tree)
        if (e.path == path)
            return &e;
    return 0;
}

std::string parent_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

nlink_t links_of(const entry &file)
{
    nlink_t links = 0;
    for (const entry &e : tree)
        links += e.inode == file.inode;
    return links;
}

// The inode numbers are the table's: without use_ino the library would
// number each path on its own, and the two links would look like two files.
void *start(struct fuse_conn_info *, struct fuse_config *config)
{
    config->use_ino = 1;
    if (slow)
        config->entry_timeout = config->attr_timeout = config->negative_timeout = 0;
    return 0;
}

int get_attributes(const char *path, struct stat *status, struct fuse_file_info *)
{
    answer_slowly();
    const entry *e = find_entry(path);
    if (!e)
        return -ENOENT;
    memset(status, 0, sizeof *status);
    status->st_ino = e->inode;
    status->st_mode = e->directory ? S_IFDIR | 0555 : S_IFREG | 0444;
    status->st_nlink = e->directory ? 2 : links_of(*e);
    status->st_size = (off_t)e->size;
    status->st_mtime = (time_t)modified;
    return 0;
}

int read_directory(const char *path, void *buffer, fuse_fill_dir_t fill, off_t, struct fuse_file_info *,
                   enum fuse_readdir_flags)
{
    answer_slowly();
    const entry *directory = find_entry(path);
    if (!directory)
        return -ENOENT;
    if (!directory->directory)
        return -ENOTDIR;
    fill(buffer, ".", 0, 0, (enum fuse_fill_dir_flags)0);
    fill(buffer, "..", 0, 0, (enum fuse_fill_dir_flags)0);
    for (const entry &e : tree)
        if (e.path != "/" && parent_of(e.path) == path)
            fill(buffer, e.path.c_str() + e.path.rfind('/') + 1, 0, 0, (enum fuse_fill_dir_flags)0);
    return 0;
}

// The process a request came from: the kernel names the thread, and a
// walk's threads are one process, whose every open of b counts.
long process_of(pid_t thread)
{
    FILE *status = fopen(("/proc/" + std::to_string(thread) + "/status").c_str(), "r");
    long process = thread;
    char line[256];
    while (status && fgets(line, sizeof line, status))
        if (sscanf(line, "Tgid: %ld", &process) == 1)
            break;
    if (status)
        fclose(status);
    return process;
}

int open_directory(const char *path, struct fuse_file_info *)
{
    if (strcmp(path, "/b") == 0 && opens_of_b[process_of(fuse_get_context()->pid)]++ < failures_per_process)
        return -failure_error;
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    slow = argc == 4 && strcmp(argv[3], "slow") == 0;
    bool failing = argc == 6 && strcmp(argv[3], "failing") == 0;
    if (argc != 3 && !slow && !failing) {
        fprintf(stderr, "usage: %s MOUNT_POINT MODIFIED [slow | failing ERRNO TIMES]\n", argv[0]);
        return 2;
    }
    modified = strtoll(argv[2], 0, 10);
    tree = slow ? slow_tree() : failing ? failing_tree : long_names_tree;
    struct fuse_operations operations = {};
    operations.init = start;
    operations.getattr = get_attributes;
    operations.readdir = read_directory;
    if (failing) {
        failure_error = atoi(argv[4]);
        failures_per_process = atoi(argv[5]);
        operations.opendir = open_directory;
    }
    char *fuse_argv[] = {argv[0], (char *)"-f", (char *)"-o", (char *)"ro,fsname=long_names", argv[1],
                         (char *)(slow ? "-omax_threads=100,max_idle_threads=100" : "-s"), 0};
    return fuse_main(6, fuse_argv, &operations, 0);
}
