// trees.cpp: temporary trees built file by file, deep chains past PATH_MAX, directories listed, files read whole, and drive settings taken apart and set.
#include "tests/support/trees.h"

#include "tests/support/process.h"

#include <ctype.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

// Makes real directories and files for tests, reads them back, and splits or sets the drive
// setting that names them. make_temp_tree gives the root, make_file and make_deep_chain fill it,
// and remove_tree deletes it through rm in a child process. A root or file that cannot be made
// aborts the test program, while names_in and file_bytes answer a failure with an empty result.
std::string temp_run_tag(void)
{
    return std::to_string(getppid());
}

std::string make_temp_tree(const std::string &in)
{
    std::string path = in + "/ostrel-test-" + temp_run_tag() + "-XXXXXX";
    if (!mkdtemp(path.data()))
        abort();
    // mkdtemp makes the directory with mode 0700; chmod opens it to other users whatever the
    // umask.
    chmod(path.c_str(), 0755);
    return path;
}

void remove_tree(const std::string &path)
{
    // rm goes down relative to each directory, so no depth is too deep.
    run_process({"/bin/rm", "-rf", "--", path}, {}, "");
}

void make_directory(const std::string &path)
{
    // For /tmp/a/b the loop makes /tmp and /tmp/a, and the last mkdir the whole path. Results are
    // ignored because a directory already there is normal.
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
    // Comes last, because ftruncate changes the modification time itself.
    set_modified(path, modified);
}

void make_deep_chain(const std::string &directory, const std::string &name, int levels,
                     const std::string &file_name, uint64_t size, int64_t modified)
{
    make_directory(directory);
    int parent = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
    struct timeval times[2] = {{(time_t)modified, 0}, {(time_t)modified, 0}};
    for (int level = 0; level < levels; level++) {
        if (parent < 0 || mkdirat(parent, name.c_str(), 0755) != 0)
            abort();
        // The parent is closed once its child has been opened, so descriptors do not pile up with
        // depth.
        int here = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(parent);
        int file = here < 0 ? -1 : openat(here, file_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file < 0 || ftruncate(file, (off_t)size) != 0 || futimes(file, times) != 0)
            abort();
        close(file);
        parent = here;
    }
    close(parent);
}

std::string with_tree(std::string text, const std::string &tree)
{
    // Stepping over the inserted tree keeps a {} inside it from being replaced again.
    for (size_t at = 0; (at = text.find("{}", at)) != std::string::npos; at += tree.size())
        text.replace(at, 2, tree);
    return text;
}

std::vector<drive_item> drive_items(const std::string &drives)
{
    std::vector<drive_item> items;
    // C=/tmp:D=/usr gives the item before the colon at 6, then the one from 7; no colon follows,
    // so at moves to the end. A trailing colon adds no item.
    for (size_t at = 0; at < drives.size();) {
        size_t end = drives.find(':', at);
        std::string item = drives.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // D and D= alike give an empty directory. The cast keeps toupper defined for bytes above
        // 127.
        items.push_back({(char)toupper((unsigned char)item[0]), item.size() > 2 ? item.substr(2) : ""});
        at = end == std::string::npos ? drives.size() : end + 1;
    }
    return items;
}

std::vector<std::string> names_in(const std::string &directory)
{
    std::vector<std::string> names;
    DIR *listing = opendir(directory.c_str());
    while (dirent *entry = listing ? readdir(listing) : 0)
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    if (listing)
        closedir(listing);
    // readdir promises no order, so sorting is what lets a test compare the list with a fixed one.
    std::sort(names.begin(), names.end());
    return names;
}

std::string file_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void set_drives(const std::string &drives)
{
    setenv("OSTREL_DRIVES", drives.c_str(), 1);
}
