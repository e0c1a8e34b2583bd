// scan_reader_fuzz.cpp: read_scan over any bytes as a scan file: no fault, and every row it hands on holds what the browser trusts (a drive of the header, a name where name_at says, depth 0 its drive's directory).
#include "survey/host/scan_reader.h"

#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

// The input is the file, made in memory; its name is the descriptor's.
namespace {

struct seen {
    const scan_header *header;
};

bool check_row(void *context, const scanned_directory &directory)
{
    const scan_header &header = *((seen *)context)->header;
    size_t length = strlen(directory.path);
    const char *drive_directory = 0;
    for (size_t i = 0; i < header.drive_count; i++)
        if (header.drives[i] == directory.drive)
            drive_directory = header.directories[i];
    if (!drive_directory || directory.name_at > length || (directory.depth == 0) != (directory.name_at == 0))
        abort();
    if (directory.depth == 0 && strcmp(directory.path, drive_directory) != 0)
        abort();
    if (directory.depth > 0 && (directory.name_at == length || strchr(directory.path + directory.name_at, '/') ||
                                directory.path[directory.name_at - 1] != '/'))
        abort();
    return true;
}

}  // namespace

// The reader says why it refuses each input, which would fill the log:
// standard error is closed to the target (libFuzzer keeps its own).
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static char close_errors[] = "-close_fd_mask=2";
    static std::vector<char *> arguments(*argv, *argv + *argc);
    arguments.insert(arguments.begin() + 1, close_errors);
    arguments.push_back(0);
    *argv = arguments.data();
    (*argc)++;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int fd = memfd_create("scan", MFD_CLOEXEC);
    if (fd < 0 || write(fd, data, size) != (ssize_t)size)
        abort();
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    scan_header header;
    seen context = {&header};
    bool sound = read_scan(path.c_str(), &header, check_row, &context);
    if (sound && (header.version != scan_version || header.drive_count == 0))
        abort();
    free_scan_header(&header);
    close(fd);
    return 0;
}
