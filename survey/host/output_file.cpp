// output_file.cpp: --output=FILE and --save=FILE: the documents for scripts and monitoring, and the saved scan, each put into its FILE whole, or written straight into the FIFO, socket or device FILE is.
#include "survey/host/output_file.h"

#include "dosapi/host.h"
#include "dosapi/host_shared/command_line_text.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// What would go to standard output, or into the scan, goes to a file made
// beside FILE, renamed over it once the run has ended, so a reader (a
// monitoring agent that reads FILE at any moment) sees the old file or the
// new one, never a part. On any failure FILE stays as it was, and the file
// made is removed, by exit() and by a run that breaks off too. A FIFO, a
// socket or a character device is no file to replace (a new regular file
// would break it for everyone else, /dev/null for the whole machine): it is
// written as the run goes, and so is what an open descriptor's name leads
// to.

// The two files a run may write, --output's and --save's, each on its own.
struct output_file {
    const char *path;  // FILE as named
    char *target;      // the name the new file takes: FILE, its links followed
    char *temporary;
    int fd;
    bool direct;  // written as the run goes: nothing made, nothing renamed
};
static output_file files[2] = {{0, 0, 0, -1, false}, {0, 0, 0, -1, false}};
static bool removal_at_exit;

static void remove_temporary(output_file &file)
{
    if (!file.temporary)
        return;
    unlink(file.temporary);
    host_temporary_done(file.temporary);
    free(file.temporary);
    file.temporary = 0;
}

static void remove_temporaries(void)
{
    for (output_file &file : files)
        remove_temporary(file);
}

[[noreturn]] static void output_failed(output_file &file, const char *reason)
{
    remove_temporary(file);
    if (file.target && strcmp(file.target, file.path) != 0)
        host_complain("cannot write '", file.path, "' (a link to '", file.target, "'): ", reason, (const char *)0);
    else
        host_complain("cannot write '", file.path, "': ", reason, (const char *)0);
    exit(1);
}

void write_output(output_kind kind, const char *bytes, size_t count)
{
    output_file &file = files[kind];
    while (count) {
        ssize_t written = write(file.fd, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            output_failed(file, strerror(errno));
        bytes += written;
        count -= (size_t)written;
    }
}

static void write_document(const char *bytes, size_t count)
{
    write_output(output_document, bytes, count);
}

// A link in the program's own descriptor directory (/dev/stdout leads to
// /proc/self/fd/1) names a descriptor the program has open, whatever it
// leads to, a socket too, which no open can reach: its number, or -1.
static int own_descriptor(const char *link)
{
    const char *slash = strrchr(link, '/');
    if (!slash || !slash[1] || strspn(slash + 1, "0123456789") != strlen(slash + 1) || strlen(slash + 1) > 9)
        return -1;
    char *directory = strndup(link, (size_t)(slash - link) + 1);
    struct stat here, own;
    bool own_directory = directory && stat(directory, &here) == 0 && stat("/proc/self/fd", &own) == 0 &&
                         here.st_dev == own.st_dev && here.st_ino == own.st_ino;
    free(directory);
    return own_directory ? atoi(slash + 1) : -1;
}

// FILE with each link followed as opening it follows them, a relative one
// from the link's own directory, to the name the new file takes; a link to
// nowhere leads to the name it holds, which the run makes, as a shell's
// ">" does. 0 with errno set when the links cannot be read or go round;
// `descriptor` the number of the program's own descriptor one of them
// names, else -1.
static char *followed(const char *path, int *descriptor)
{
    char *name = strdup(path);
    for (int links = 0; name; links++) {
        struct stat status;
        if (lstat(name, &status) != 0 || !S_ISLNK(status.st_mode))
            return name;
        if ((*descriptor = own_descriptor(name)) >= 0)
            return name;
        char target[PATH_MAX];
        ssize_t length = readlink(name, target, sizeof target);
        if (length < 0 || length == (ssize_t)sizeof target || links == 40) {
            int error = length < 0 ? errno : links == 40 ? ELOOP : ENAMETOOLONG;
            free(name);
            errno = error;
            return 0;
        }
        const char *slash = strrchr(name, '/');
        int directory_length = target[0] != '/' && slash ? (int)(slash - name) + 1 : 0;
        char *next;
        if (asprintf(&next, "%.*s%.*s", directory_length, name, (int)length, target) < 0)
            next = 0;
        free(name);
        name = next;
    }
    return name;
}

// Opened without waiting, so that a FIFO nobody reads fails now, before the
// walk, rather than holding the run up there with nothing said; the writes
// then wait for a slow reader as they would on standard output. A
// descriptor the program has open is written as it is, as the shell's
// ">&N" writes it, from where it stands.
static void open_directly(output_file &file, mode_t type, int descriptor)
{
    file.direct = true;
    if (descriptor >= 0) {
        file.fd = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
        if (file.fd < 0)
            output_failed(file, strerror(errno));
        return;
    }
    if (S_ISSOCK(type)) {
        // A socket is connected to, as a stream; one nobody listens on refuses.
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        if (strlen(file.path) >= sizeof address.sun_path)
            output_failed(file, strerror(ENAMETOOLONG));
        strcpy(address.sun_path, file.path);
        file.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (file.fd < 0 || connect(file.fd, (const sockaddr *)&address, sizeof address) != 0)
            output_failed(file, strerror(errno));
        return;
    }
    file.fd = open(file.path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (file.fd < 0)
        output_failed(file, S_ISFIFO(type) && errno == ENXIO ? "no process reads the FIFO" : strerror(errno));
    int flags = fcntl(file.fd, F_GETFL);
    if (flags < 0 || fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        output_failed(file, strerror(errno));
}

// The file beside FILE's target, ".FILE.XXXXXX": hidden, and not named as
// FILE's readers look for theirs (*.prom), so none takes it up half
// written. Its mode is what a file FILE made afresh would get.
static void open_beside(output_file &file)
{
    const char *slash = strrchr(file.target, '/');
    int directory_length = slash ? (int)(slash - file.target) + 1 : 0;
    char *name;
    if (asprintf(&name, "%.*s.%s.XXXXXX", directory_length, file.target, file.target + directory_length) < 0)
        output_failed(file, strerror(ENOMEM));
    file.fd = host_make_temporary(name);
    if (file.fd < 0) {
        // Nothing was made: nothing is to be removed.
        int error = errno;
        free(name);
        output_failed(file, strerror(error));
    }
    file.temporary = name;
    if (!removal_at_exit)
        atexit(remove_temporaries);
    removal_at_exit = true;
    mode_t mask = umask(0);
    umask(mask);
    if (fchmod(file.fd, 0666 & ~mask) != 0)
        output_failed(file, strerror(errno));
}

void open_output(output_kind kind, const char *path)
{
    output_file &file = files[kind];
    file.path = path;
    struct stat status;
    bool there = stat(path, &status) == 0;
    if (!there && errno != ENOENT)
        output_failed(file, strerror(errno));
    if (there && S_ISDIR(status.st_mode))
        output_failed(file, strerror(EISDIR));
    if (there && S_ISBLK(status.st_mode))
        output_failed(file, "a block device is never written");
    int descriptor = -1;
    file.target = followed(path, &descriptor);
    if (!file.target)
        output_failed(file, strerror(errno));
    if (there && (!S_ISREG(status.st_mode) || descriptor >= 0))
        open_directly(file, status.st_mode, descriptor);
    else
        open_beside(file);
    if (kind == output_document)
        out_instead_of_output(write_document);
}

static void commit(output_file &file)
{
    if (file.direct) {
        if (close(file.fd) != 0)
            output_failed(file, strerror(errno));
        return;
    }
    // On the disk before it takes FILE's name: a crash after the rename
    // must not leave FILE empty.
    if (fsync(file.fd) != 0 || close(file.fd) != 0 || rename(file.temporary, file.target) != 0)
        output_failed(file, strerror(errno));
    host_temporary_done(file.temporary);
    free(file.temporary);
    file.temporary = 0;
}

void commit_outputs(void)
{
    for (output_file &file : files)
        if (file.path) {
            commit(file);
            file.path = 0;
        }
}

void abandon_outputs(void)
{
    remove_temporaries();
}
