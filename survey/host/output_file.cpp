// output_file.cpp: --output=FILE: the documents for scripts and monitoring put into FILE whole, or written straight into the FIFO, socket or device FILE is.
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

// What would go to standard output goes to a file made beside FILE,
// renamed over it once the run has ended, so a reader (a monitoring agent
// that reads FILE at any moment) sees the old file or the new one, never a
// part. On any failure FILE stays as it was, and the file made is removed,
// by exit() and by a run that breaks off too. A FIFO, a socket or a
// character device is no file to replace (a new regular file would break
// it for everyone else, /dev/null for the whole machine): it is written as
// the run goes, and so is what an open descriptor's name leads to.
static const char *output_path;  // FILE as named
static char *output_target;      // the name the new file takes: FILE, its links followed
static char *output_temporary;
static int output_fd = -1;
static bool output_direct;  // written as the run goes: nothing made, nothing renamed

static void remove_output_temporary(void)
{
    if (!output_temporary)
        return;
    unlink(output_temporary);
    host_temporary_done();
    free(output_temporary);
    output_temporary = 0;
}

[[noreturn]] static void output_failed(const char *reason)
{
    remove_output_temporary();
    if (output_target && strcmp(output_target, output_path) != 0)
        host_complain("cannot write '", output_path, "' (a link to '", output_target, "'): ", reason, (const char *)0);
    else
        host_complain("cannot write '", output_path, "': ", reason, (const char *)0);
    exit(1);
}

static void output_write(const char *bytes, size_t count)
{
    while (count) {
        ssize_t written = write(output_fd, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            output_failed(strerror(errno));
        bytes += written;
        count -= (size_t)written;
    }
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
static void open_directly(const char *path, mode_t type, int descriptor)
{
    output_direct = true;
    if (descriptor >= 0) {
        output_fd = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
        if (output_fd < 0)
            output_failed(strerror(errno));
        return;
    }
    if (S_ISSOCK(type)) {
        // A socket is connected to, as a stream; one nobody listens on refuses.
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        if (strlen(path) >= sizeof address.sun_path)
            output_failed(strerror(ENAMETOOLONG));
        strcpy(address.sun_path, path);
        output_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (output_fd < 0 || connect(output_fd, (const sockaddr *)&address, sizeof address) != 0)
            output_failed(strerror(errno));
        return;
    }
    output_fd = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (output_fd < 0)
        output_failed(S_ISFIFO(type) && errno == ENXIO ? "no process reads the FIFO" : strerror(errno));
    int flags = fcntl(output_fd, F_GETFL);
    if (flags < 0 || fcntl(output_fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        output_failed(strerror(errno));
}

// The file beside FILE's target, ".FILE.XXXXXX": hidden, and not named as
// FILE's readers look for theirs (*.prom), so none takes it up half
// written. Its mode is what a file FILE made afresh would get.
static void open_beside(const char *target)
{
    const char *slash = strrchr(target, '/');
    int directory_length = slash ? (int)(slash - target) + 1 : 0;
    char *name;
    if (asprintf(&name, "%.*s.%s.XXXXXX", directory_length, target, target + directory_length) < 0)
        output_failed(strerror(ENOMEM));
    output_fd = host_make_temporary(name);
    if (output_fd < 0) {
        // Nothing was made: nothing is to be removed.
        int error = errno;
        free(name);
        output_failed(strerror(error));
    }
    output_temporary = name;
    atexit(remove_output_temporary);
    mode_t mask = umask(0);
    umask(mask);
    if (fchmod(output_fd, 0666 & ~mask) != 0)
        output_failed(strerror(errno));
}

void open_output(const char *path)
{
    output_path = path;
    struct stat status;
    bool there = stat(path, &status) == 0;
    if (!there && errno != ENOENT)
        output_failed(strerror(errno));
    if (there && S_ISDIR(status.st_mode))
        output_failed(strerror(EISDIR));
    if (there && S_ISBLK(status.st_mode))
        output_failed("a block device is never written");
    int descriptor = -1;
    output_target = followed(path, &descriptor);
    if (!output_target)
        output_failed(strerror(errno));
    if (there && (!S_ISREG(status.st_mode) || descriptor >= 0))
        open_directly(path, status.st_mode, descriptor);
    else
        open_beside(output_target);
    out_instead_of_output(output_write);
}

void commit_output(void)
{
    if (output_direct) {
        if (close(output_fd) != 0)
            output_failed(strerror(errno));
        return;
    }
    // On the disk before it takes FILE's name: a crash after the rename
    // must not leave FILE empty.
    if (fsync(output_fd) != 0 || close(output_fd) != 0 || rename(output_temporary, output_target) != 0)
        output_failed(strerror(errno));
    host_temporary_done();
    free(output_temporary);
    output_temporary = 0;
}

void abandon_output(void)
{
    remove_output_temporary();
}
