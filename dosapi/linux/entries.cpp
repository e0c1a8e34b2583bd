// entries.cpp: host_date_files_by, host_count_allocated_space (host.h): opening a directory below its parent, what one entry of a listing is (dated and sized as the run asks), the roots surveyed before, and the walk's share of descriptors.
#include "dosapi/linux/entries.h"

#include "dosapi/host.h"
#include "dosapi/linux/clock.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// Set by whichever thread finds the kernel without openat2; every thread
// would find the same.
static bool openat2_missing;

static const int directory_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The directory `path` opened by openat2 as `resolve` allows, in `fd` (-1
// and errno when refused); false where the kernel has no openat2, for the
// caller's own way.
static bool open_resolved(int parent, const char *path, uint64_t resolve, int *fd)
{
    if (__atomic_load_n(&openat2_missing, __ATOMIC_RELAXED))
        return false;
    struct open_how how = {};
    how.flags = directory_flags;
    how.resolve = resolve;
    *fd = (int)syscall(SYS_openat2, parent, path, &how, sizeof how);
    if (*fd >= 0 || errno != ENOSYS)
        return true;
    __atomic_store_n(&openat2_missing, true, __ATOMIC_RELAXED);
    return false;
}

// An open of a directory that a signal interrupted, or that the file
// system asks to have made again, is made again, a few times at most (a
// server that always says so is not waited for). The walk's thread takes
// a resize or a continue with no SA_RESTART, and on FUSE or a network file
// system an open waiting for its server then ends with EINTR; the workers
// take no signals. Made again here, on either thread, a directory is left
// unread with threads or without for reasons of its own alone.
enum { open_tries = 4 };

static bool open_again(int fd, int *tries)
{
    return fd < 0 && (errno == EINTR || errno == EAGAIN) && ++*tries < open_tries;
}

// The drive's own mount, or one of those it walks as its own.
static bool is_drive_mount(uint64_t id, const drive_mount &mount)
{
    if (id == mount.id)
        return true;
    for (size_t i = 0; i < mount.bind_count; i++)
        if (mount.binds[i] == id)
            return true;
    return false;
}

// openat2 refuses a link anywhere and any mount point, the bind mounts of
// the same file system included; one the drive walks as its own is opened
// again across the mount, and kept only when its mount is the one the
// drive table found there. Where the kernel has no openat2, O_NOFOLLOW
// refuses the link, and the mount points were left out of the listing.
static int open_below_once(int parent, const char *name, const drive_mount &mount)
{
    const uint64_t resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
    int fd;
    if (!open_resolved(parent, name, resolve | RESOLVE_NO_XDEV, &fd))
        return openat(parent, name, directory_flags);
    if (fd >= 0 || errno != EXDEV || !mount.bind_count || !open_resolved(parent, name, resolve, &fd) || fd < 0)
        return fd;
    drive_mount opened = {};
    if (mount_of(fd, &opened) && opened.has_id && is_drive_mount(opened.id, mount))
        return fd;
    close(fd);
    errno = EXDEV;
    return -1;
}

int open_below(int parent, const char *name, const drive_mount &mount)
{
    int fd, tries = 0;
    do
        fd = open_below_once(parent, name, mount);
    while (open_again(fd, &tries));
    return fd;
}

// The real path has no link in it, so refusing every link on the way
// (openat2's RESOLVE_NO_SYMLINKS, else O_NOFOLLOW one name at a time from
// "/") leaves only the directory the table found.
static int open_drive_root_once(const char *root)
{
    int fd;
    if (open_resolved(AT_FDCWD, root, RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS, &fd))
        return fd;
    fd = open("/", directory_flags);
    char name[dos_name_max];
    for (const char *at = root; fd >= 0 && *at;) {
        while (*at == '/')
            at++;
        size_t length = strcspn(at, "/");
        if (length == 0)
            break;
        if (length >= sizeof name) {
            close(fd);
            errno = ENAMETOOLONG;
            return -1;
        }
        memcpy(name, at, length);
        name[length] = '\0';
        at += length;
        int below = openat(fd, name, directory_flags);
        int error = errno;
        close(fd);
        fd = below;
        errno = error;
    }
    return fd;
}

int open_drive_root(const char *root)
{
    int fd, tries = 0;
    do
        fd = open_drive_root_once(root);
    while (open_again(fd, &tries));
    return fd;
}

int16_t dos_error(int error)
{
    switch (error) {
    case EACCES: case EPERM: return dos_access_denied;
    case EMFILE: case ENFILE: return dos_too_many_open_files;
    case ENOMEM: return dos_insufficient_memory;
    case ENOENT: case ENOTDIR: case ELOOP: case EXDEV: case ENAMETOOLONG: case EINVAL: return dos_path_not_found;
    default: return dos_read_fault;
    }
}

// The mount ID where the kernel tells it, else the device.
bool mount_of(int fd, drive_mount *mount)
{
    struct statx status;
    if (statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &status) != 0)
        return false;
    mount->has_id = status.stx_mask & STATX_MNT_ID;
    mount->id = status.stx_mnt_id;
    mount->device = makedev(status.stx_dev_major, status.stx_dev_minor);
    return true;
}

bool mount_points_below(const char *mount_points, const char *path, size_t length)
{
    for (const char *point = mount_points; *point; point += strlen(point) + 1)
        if (length == 0 || (strncmp(point, path, length) == 0 && point[length] == '/'))
            return true;
    return false;
}

static bool on_another_mount(const struct statx &status, const drive_mount &mount)
{
    if (mount.has_id && (status.stx_mask & STATX_MNT_ID))
        return !is_drive_mount(status.stx_mnt_id, mount);
    return makedev(status.stx_dev_major, status.stx_dev_minor) != mount.device;
}

// How files are dated and sized, set before a walk and only read while it
// goes on: the workers that look at entries start after it is set.
static host_file_clock file_clock = host_modified;
static bool allocated_space;

void host_date_files_by(host_file_clock clock)
{
    file_clock = clock;
}

void host_count_allocated_space(void)
{
    allocated_space = true;
}

// The roots of the drives surveyed before in the run, when each directory
// counts once. Only the walk's thread adds one, between walks, each written
// whole before the count that takes it in.
struct surveyed_root {
    uint64_t device, inode;
};
static surveyed_root surveyed_roots[host_drives_most];
static int surveyed_count;

void note_surveyed_root(uint64_t device, uint64_t inode)
{
    int count = __atomic_load_n(&surveyed_count, __ATOMIC_RELAXED);
    if (count == host_drives_most)
        return;
    surveyed_roots[count] = surveyed_root{device, inode};
    __atomic_store_n(&surveyed_count, count + 1, __ATOMIC_RELEASE);
}

// Whether a root surveyed before is on `device`, and whether it is the
// directory `inode` there.
static bool surveyed_root_on(uint64_t device)
{
    int count = __atomic_load_n(&surveyed_count, __ATOMIC_ACQUIRE);
    for (int i = 0; i < count; i++)
        if (surveyed_roots[i].device == device)
            return true;
    return false;
}

static bool surveyed_before(uint64_t device, uint64_t inode)
{
    int count = __atomic_load_n(&surveyed_count, __ATOMIC_ACQUIRE);
    for (int i = 0; i < count; i++)
        if (surveyed_roots[i].device == device && surveyed_roots[i].inode == inode)
            return true;
    return false;
}

// The time that dates a file, of those statx asks for.
static unsigned int file_clock_mask(void)
{
    return file_clock == host_accessed ? STATX_ATIME : file_clock == host_changed ? STATX_CTIME : STATX_MTIME;
}

static int64_t file_time(const struct statx &status)
{
    return file_clock == host_accessed ? status.stx_atime.tv_sec
           : file_clock == host_changed ? status.stx_ctime.tv_sec
                                        : status.stx_mtime.tv_sec;
}

// A directory that the listing's type says is one costs no stat: its date is
// not read (the walk counts files only), and it is told from a mount point
// only below a directory that leads to one. Anything else costs one statx
// for its type, mode, size and date, relative to the open directory and
// never through a link: a link counts as a file of its own size, and a loop
// costs nothing.
int16_t look_at_entry(int directory, const char *name, unsigned char type, bool mounts_below,
                      const drive_mount &mount, entry_facts *facts)
{
    *facts = entry_facts{0, 0, 0, 0, entry_directory, true, false};
    if (is_dot_entry(name, strlen(name))) {
        facts->kind = entry_dot;
        return 0;
    }
    // Where a root surveyed before may lie below, each directory's inode
    // tells whether it is one.
    bool roots_below = surveyed_root_on(mount.device);
    if (type == DT_DIR && !mounts_below && !roots_below)
        return 0;
    unsigned int mask = type == DT_DIR ? STATX_TYPE
                                       : STATX_TYPE | STATX_MODE | STATX_SIZE | file_clock_mask() | STATX_NLINK | STATX_INO;
    if (mounts_below)
        mask |= STATX_MNT_ID;
    if (roots_below)
        mask |= STATX_INO;
    if (allocated_space)
        mask |= STATX_BLOCKS;
    struct statx status;
    if (statx(directory, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, mask, &status) != 0)
        // Gone since the listing: nothing left to count. Anything else
        // leaves out what it holds, and the listing says so at its end.
        return errno == ENOENT ? -1 : dos_error(errno);
    if (mounts_below && on_another_mount(status, mount))
        return -1;
    if (S_ISDIR(status.stx_mode) && roots_below && surveyed_before(mount.device, status.stx_ino))
        return -1;
    if (!S_ISDIR(status.stx_mode)) {
        // Only files have a size to count; FIFOs, sockets and devices
        // report their own (zero) size and are never opened.
        facts->kind = entry_file;
        facts->size = allocated_space ? status.stx_blocks * 512 : status.stx_size;
        facts->modified = file_time(status);
        facts->writable = status.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH);
        facts->linked = status.stx_nlink > 1;
        if (facts->linked) {
            facts->device = makedev(status.stx_dev_major, status.stx_dev_minor);
            facts->inode = status.stx_ino;
        }
    }
    return 0;
}

// A Linux name as DOS shows it: each backslash as the slash no Linux name
// holds. DOS lists no "." and ".." in a root; the search leaves them out there.
void shape_entry(const entry_facts &facts, const char *name, shown_entry *shown)
{
    size_t length = strlen(name);
    uint8_t attribute = facts.kind == entry_file ? attr_archive : attr_directory;
    if (facts.kind != entry_dot && name[0] == '.')
        attribute |= attr_hidden;
    if (!facts.writable)
        attribute |= attr_read_only;
    *shown = shown_entry{facts.size, 0, 0, attribute, facts.kind, facts.linked, false,
                         length < dos_name_max ? (uint32_t)length : (uint32_t)dos_name_max, facts.device,
                         facts.inode, false, facts.modified};
    packed_local_time(facts.modified, &shown->date, &shown->time);
    shown->held = facts.kind == entry_file && held_date(shown->date);
    shown->backslash = memchr(name, '\\', length) != 0;
}

int16_t show_entry(const shown_entry &shown, const char *name, uint8_t mask, find_record *record)
{
    if (shown.name_length >= sizeof record->name)
        return dos_path_not_found;
    uint8_t special = shown.attribute & (attr_hidden | attr_system | attr_directory);
    if (special & ~mask)
        return -1;
    record->attribute = shown.attribute;
    record->date = shown.date;
    record->time = shown.time;
    record->size = (file_size)shown.size;
    record->reserved[record_held_at] = shown.held;
    if (shown.held)
        memcpy(record->reserved + record_held_at + 1, &shown.seconds, sizeof shown.seconds);
    memcpy(record->name, name, shown.name_length + 1);
    if (shown.backslash)
        for (char *at = record->name; *at; at++)
            *at = *at == '\\' ? '/' : *at;
    return 0;
}

void host_found_date(const find_record &record, calendar_date *date)
{
    if (record.reserved[record_held_at]) {
        int64_t seconds;
        memcpy(&seconds, record.reserved + record_held_at + 1, sizeof seconds);
        local_date(seconds, date);
        return;
    }
    packed_fields fields = unpack_date(record.date);
    *date = calendar_date{fields.year, (int16_t)(fields.month - 1), fields.day};
}

static int descriptors_left(void)
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 64;
    // Those the process was started with (a shell or a test may pass on
    // more than three) and its own, counted in /proc/self/fd.
    int fd = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int in_use = fd < 0 ? 3 : -1;  // not counting this one
    char buffer[4096];
    for (long got; fd >= 0 && (got = syscall(SYS_getdents64, fd, buffer, sizeof buffer)) > 0;) {
        for (long at = 0; at < got; at += ((const directory_record *)(buffer + at))->d_reclen) {
            const char *name = ((const directory_record *)(buffer + at))->d_name;
            in_use += !is_dot_entry(name, strlen(name));
        }
    }
    if (fd >= 0)
        close(fd);
    rlim_t most = limit.rlim_cur > 1 << 20 ? 1 << 20 : limit.rlim_cur;
    return (rlim_t)in_use < most ? (int)(most - (rlim_t)in_use) : 0;
}

const descriptor_budget &walk_descriptors(void)
{
    static descriptor_budget budget;
    if (!budget.search) {
        int left = descriptors_left();
        budget.search = left / 2 > 64 ? 64 : left / 2 < 2 ? 2 : left / 2;
        budget.read_ahead = left / 4 > 256 ? 256 : left / 4;
    }
    return budget;
}
