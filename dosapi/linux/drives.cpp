// drives.cpp: select_drive, current_drive (dosapi.h), host_drives_from_directories, host_drive_directory (host.h): the drive table (directories named, OSTREL_DRIVES, else / and the mounted disks), its mount points, and select/current drive.
#include "dosapi/linux/drives.h"

#include "dosapi/dosapi.h"
#include "dosapi/host.h"
#include "dosapi/linux/keys.h"
#include "dosapi/linux/program_name.h"
#include "dosapi/linux/unread.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

enum { drive_count = 26 };

// A drive holds no descriptor: the searches open its directory when they
// need it, so 26 drives cost no more descriptors than one.
struct drive {
    char *root;          // the real path of the drive's directory; 0 when invalid
    char *mount_points;  // below it, relative to it, each ending in NUL, then an empty one
    uint64_t *binds;     // the IDs of the mounts below it walked as its own (see drive_mount)
    size_t bind_count;
    // The directory as its file system holds it: the device the mount
    // table names and the path from that file system's own root.
    dev_t volume_device;
    char *volume_path;
};

static drive drives[drive_count + 1];  // by drive number, 1 = A
static bool table_built;
static bool table_named;  // made of the directories the command line named
static uint16_t drive_now;

// Only a directory that is not there makes a letter invalid: one that is
// there but cannot be opened (mode 0, another user's) is a drive whose root
// cannot be read, and the walk says so. The real path is resolved once, a
// link the operator named followed then; where it cannot be (a directory
// above that cannot be looked into), the path as named is kept, made
// absolute, and the search finds it as unreadable as it is.
static int drive_directory_error(const char *directory)
{
    struct stat status;
    if (stat(directory, &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? errno : 0;
    return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
}

// 0 with the drive made, else the errno of why not: the directory is gone
// or no directory now (it may have been renamed away since an earlier
// look), or no memory was left for its path.
static int set_drive(int number, const char *directory)
{
    if (int error = drive_directory_error(directory))
        return error;
    char *root = realpath(directory, 0);
    if (!root && (errno == ENOENT || errno == ENOTDIR || errno == ENOMEM))
        return errno;
    if (!root && directory[0] != '/') {
        char *here = getcwd(0, 0);
        if (here && asprintf(&root, "%s/%s", here, directory) < 0)
            root = 0;
        free(here);
    } else if (!root) {
        root = strdup(directory);
    }
    if (!root)
        return ENOMEM;
    drives[number] = drive{root, 0, 0, 0, 0, 0};
    return 0;
}

// A line that fits 80 columns for the usual settings, then the way to the
// help, which gives the form.
static void bad_drive_setting(const char *item, const char *why)
{
    exit(host_refuse("OSTREL_DRIVES: \"", item, "\" ", why, (const char *)0));
}

// "C=/home/me:D=/srv/data": letters in either case, each named once.
static void read_drive_setting(const char *setting)
{
    char *copy = strdup(setting);
    bool named[drive_count + 1] = {};
    for (char *item = copy, *end; item; item = end) {
        end = strchr(item, ':');
        if (end)
            *end++ = '\0';
        char letter = item[0];
        if (letter >= 'a' && letter <= 'z')
            letter = (char)(letter - 32);
        if (letter < 'A' || letter > 'Z' || item[1] != '=')
            bad_drive_setting(item, "is not LETTER=DIRECTORY");
        if (item[2] == '\0')
            bad_drive_setting(item, "names no directory");
        int number = letter - 64;
        if (named[number])
            bad_drive_setting(item, "names a letter twice");
        named[number] = true;
        // The letter stays invalid, as the setting says, but the operator
        // hears why its survey will say "not valid".
        if (int error = set_drive(number, item + 2)) {
            char name[2] = {letter, '\0'};
            host_complain("OSTREL_DRIVES: no drive ", name, ": '", item + 2, "': ", strerror(error),
                          (const char *)0);
        }
    }
    free(copy);
}

// The mount table writes blanks, tabs, newlines and backslashes in paths
// as \ and three octal digits.
static void unescape_mount_point(char *text)
{
    char *out = text;
    for (char *in = text; *in; in++) {
        if (in[0] == '\\' && in[1] >= '0' && in[1] <= '3' && in[2] >= '0' && in[2] <= '7' && in[3] >= '0' &&
            in[3] <= '7') {
            *out++ = (char)((in[1] - '0') * 64 + (in[2] - '0') * 8 + (in[3] - '0'));
            in += 3;
        } else {
            *out++ = *in;
        }
    }
    *out = '\0';
}

// One line of /proc/self/mountinfo, read once while the table is built.
struct mount_line {
    char *text;  // the line, which the fields below lie in
    uint64_t id, parent;
    dev_t device;
    char *root;   // the directory of its file system that it shows
    char *point;  // where it shows it
    char *type;
    bool bound_onto_itself;
};
static mount_line *mount_lines;
static size_t mount_line_count;

// "id parent major:minor root point options [optional fields] - type ..."
static bool read_mount_line(char *line, mount_line *mount)
{
    char *fields[5];
    char *rest = line;
    for (char *&field : fields)
        if (!(field = strsep(&rest, " \n")))
            return false;
    unsigned int major, minor;
    if (sscanf(fields[2], "%u:%u", &major, &minor) != 2)
        return false;
    const char *type = 0;
    for (char *field; !type && (field = strsep(&rest, " \n"));)
        if (strcmp(field, "-") == 0)
            type = strsep(&rest, " \n");
    if (!type)
        return false;
    unescape_mount_point(fields[3]);
    unescape_mount_point(fields[4]);
    *mount = mount_line{line, strtoull(fields[0], 0, 10), strtoull(fields[1], 0, 10), makedev(major, minor), fields[3],
                        fields[4], (char *)type, false};
    return true;
}

// Path `path` below the directory `base`, both absolute: "" for the
// directory itself, 0 when not below it.
static const char *path_below(const char *path, const char *base)
{
    size_t length = strlen(base);
    if (strcmp(path, base) == 0)
        return "";
    if (strcmp(base, "/") == 0)
        return path + 1;
    return strncmp(path, base, length) == 0 && path[length] == '/' ? path + length + 1 : 0;
}

// `root` joined with the relative `below`; 0 when no memory is left.
static char *joined_path(const char *root, const char *below)
{
    char *path;
    const char *slash = *below && strcmp(root, "/") != 0 ? "/" : "";
    return asprintf(&path, "%s%s%s", root, slash, below) < 0 ? 0 : path;
}

static const mount_line *mount_by_id(uint64_t id)
{
    for (size_t i = 0; i < mount_line_count; i++)
        if (mount_lines[i].id == id)
            return &mount_lines[i];
    return 0;
}

// A bind mount onto itself, as systemd's ProtectSystem=, ProtectHome= and
// ReadWritePaths= make: of the file system it covers, it shows the very
// directory it is mounted on.
static bool binds_onto_itself(const mount_line &mount)
{
    const mount_line *parent = mount_by_id(mount.parent);
    const char *below = parent && parent->device == mount.device ? path_below(mount.point, parent->point) : 0;
    char *covered = below ? joined_path(parent->root, below) : 0;
    bool same = covered && strcmp(covered, mount.root) == 0;
    free(covered);
    return same;
}

static void read_mount_lines(void)
{
    FILE *table = fopen("/proc/self/mountinfo", "r");
    char *line = 0;
    size_t line_size = 0, capacity = 0;
    while (table && getline(&line, &line_size, table) > 0) {
        if (mount_line_count == capacity) {
            capacity = capacity ? capacity * 2 : 64;
            mount_line *grown = (mount_line *)realloc(mount_lines, capacity * sizeof *grown);
            if (!grown)
                break;
            mount_lines = grown;
        }
        char *kept = strdup(line);
        if (kept && read_mount_line(kept, &mount_lines[mount_line_count]))
            mount_line_count++;
        else
            free(kept);
    }
    free(line);
    if (table)
        fclose(table);
    for (size_t i = 0; i < mount_line_count; i++)
        mount_lines[i].bound_onto_itself = binds_onto_itself(mount_lines[i]);
}

static void forget_mount_lines(void)
{
    for (size_t i = 0; i < mount_line_count; i++)
        free(mount_lines[i].text);
    free(mount_lines);
    mount_lines = 0;
    mount_line_count = 0;
}

// A disk file system is one the kernel lists in /proc/filesystems without
// "nodev", that is one that needs a block device; network file systems are
// "nodev" too and are named here. proc, tmpfs, cgroup, overlay and the like
// are neither.
static bool is_disk_type(const char *type)
{
    static const char *const network[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "ceph", "afs",
                                          "glusterfs", "fuse.sshfs", "fuse.glusterfs", "fuse.rclone"};
    for (const char *name : network)
        if (strcmp(type, name) == 0)
            return true;
    FILE *list = fopen("/proc/filesystems", "r");
    if (!list)
        return false;
    bool disk = false;
    char line[256];
    while (fgets(line, sizeof line, list)) {
        line[strcspn(line, "\n")] = '\0';
        if (line[0] != '\t')
            continue;  // "nodev\tNAME" lines, and "\tNAME" for the others
        if (strcmp(line + 1, type) == 0)
            disk = true;
    }
    fclose(list);
    return disk;
}

// C is /; D, E, ... the other disk and network mounts in mount-table order,
// each mount point once, directories only (a file can be bind-mounted too).
// A directory bound onto itself is part of the drive of the file system it
// shows, not one of its own. Why / could not be a drive, or 0.
static int read_mount_table(void)
{
    int root_error = set_drive(3, "/");
    int next = 4;
    for (size_t i = 0; next <= drive_count && i < mount_line_count; i++) {
        const mount_line &mount = mount_lines[i];
        if (strcmp(mount.point, "/") == 0 || mount.bound_onto_itself || !is_disk_type(mount.type))
            continue;
        char *real = realpath(mount.point, 0);
        bool known = false;
        for (int number = 3; number < next && real; number++)
            known = known || (drives[number].root && strcmp(drives[number].root, real) == 0);
        free(real);
        if (known)
            continue;
        if (set_drive(next, mount.point) == 0)
            next++;
    }
    return root_error;
}

// Mount point `point` below `root`, as a path relative to it; 0 when not below.
static const char *below_root(const char *point, const char *root)
{
    const char *below = path_below(point, root);
    return below && *below ? below : 0;
}

// Every mount point below each drive's directory, bind mounts of the same
// file system included: a search then looks twice only at the entries of
// directories that lead to one.
static void find_mount_points(void)
{
    size_t sizes[drive_count + 1] = {};
    char *texts[drive_count + 1] = {};
    for (size_t i = 0; i < mount_line_count; i++) {
        const char *point = mount_lines[i].point;
        for (int number = 1; number <= drive_count; number++) {
            const char *relative = drives[number].root ? below_root(point, drives[number].root) : 0;
            if (!relative)
                continue;
            size_t length = strlen(relative) + 1;
            char *grown = (char *)realloc(texts[number], sizes[number] + length + 1);
            if (!grown)
                continue;
            memcpy(grown + sizes[number], relative, length);
            sizes[number] += length;
            texts[number] = grown;
        }
    }
    static char none[1] = "";
    for (int number = 1; number <= drive_count; number++) {
        if (texts[number])
            texts[number][sizes[number]] = '\0';
        drives[number].mount_points = texts[number] ? texts[number] : none;
    }
}

static bool holds_id(const uint64_t *ids, size_t count, uint64_t id)
{
    for (size_t i = 0; i < count; i++)
        if (ids[i] == id)
            return true;
    return false;
}

// The drive's own mount and the directory as its file system holds it;
// then the mounts below it that bind a directory onto itself over the
// drive's mount, or over one such, each hiding only what it shows again:
// the walk goes into them as into its own directories. Where the kernel
// tells no mount IDs, the directory's real path stands for where its file
// system holds it.
static void find_volume(drive *d)
{
    struct statx status;
    if (statx(AT_FDCWD, d->root, AT_NO_AUTOMOUNT, STATX_MNT_ID, &status) != 0)
        return;
    const mount_line *own = status.stx_mask & STATX_MNT_ID ? mount_by_id(status.stx_mnt_id) : 0;
    const char *below = own ? path_below(d->root, own->point) : 0;
    d->volume_device = below ? own->device : makedev(status.stx_dev_major, status.stx_dev_minor);
    d->volume_path = below ? joined_path(own->root, below) : strdup(d->root);
    if (!below)
        return;
    uint64_t *ids = (uint64_t *)malloc((mount_line_count + 1) * sizeof *ids);
    if (!ids)
        return;
    size_t count = 0;
    ids[count++] = own->id;
    for (bool grew = true; grew;) {
        grew = false;
        for (size_t i = 0; i < mount_line_count; i++) {
            const mount_line &mount = mount_lines[i];
            if (mount.bound_onto_itself && below_root(mount.point, d->root) && holds_id(ids, count, mount.parent) &&
                !holds_id(ids, count, mount.id)) {
                ids[count++] = mount.id;
                grew = true;
            }
        }
    }
    d->binds = ids;
    d->bind_count = count - 1;
    memmove(ids, ids + 1, d->bind_count * sizeof *ids);
}

// The drive whose directory holds the working directory, the deepest one
// when several do; 0 when none does.
static uint16_t drive_of_working_directory(void)
{
    uint16_t best = 0;
    size_t best_length = 0;
    char *here = getcwd(0, 0);
    for (int number = 1; here && number <= drive_count; number++) {
        const char *root = drives[number].root;
        if (!root)
            continue;
        size_t length = strlen(root);
        bool holds = strncmp(here, root, length) == 0 &&
                     (here[length] == '\0' || here[length] == '/' || root[length - 1] == '/');
        if (holds && length > best_length) {
            best = (uint16_t)number;
            best_length = length;
        }
    }
    free(here);
    return best;
}

// Built at the first drive call, so a program that uses no drives never
// reads the setting or the mount table.
static void build_table(void)
{
    if (table_built)
        return;
    table_built = true;
    // Empty is unset, as Linux programs take an empty variable.
    const char *setting = table_named ? 0 : getenv("OSTREL_DRIVES");
    if (setting && !*setting)
        setting = 0;
    int root_error = 0;
    if (setting)
        read_drive_setting(setting);
    read_mount_lines();
    if (!setting && !table_named)
        root_error = read_mount_table();
    find_mount_points();
    for (drive &d : drives)
        if (d.root)
            find_volume(&d);
    forget_mount_lines();
    drive_now = drive_of_working_directory();
    // Else the first valid drive: the current drive is always a valid one,
    // as on DOS, so selecting an invalid letter can never leave it current.
    for (uint16_t number = 1; !drive_now && number <= drive_count; number++)
        if (drives[number].root)
            drive_now = number;
    if (drive_now)
        return;
    if (setting)
        bad_drive_setting(setting, "names no directory that is there");
    host_complain("no drive: '/': ", strerror(root_error ? root_error : ENOENT), (const char *)0);
    exit(1);
}

// Keys from a pipe have nobody at the screen to read "not valid" and press
// a key: the report that follows would only look empty, so it is said on
// standard error too.
void select_drive(uint16_t drive)
{
    build_table();
    if (drive >= 1 && drive <= drive_count && drives[drive].root) {
        drive_now = drive;
    } else if (keys_piped()) {
        char name[2] = {(char)(64 + drive), '\0'};
        host_complain("drive ", drive >= 1 && drive <= drive_count ? name : "?",
                      " is not valid: no such drive (", program_name(), " --drives lists them)", (const char *)0);
    }
}

uint16_t current_drive(void)
{
    build_table();
    return drive_now;
}

uint16_t current_drive_root(const char **root, const char **mount_points, const uint64_t **binds,
                            size_t *bind_count)
{
    build_table();
    if (!drives[drive_now].root)
        return 0;
    *root = drives[drive_now].root;
    *mount_points = drives[drive_now].mount_points;
    *binds = drives[drive_now].binds;
    *bind_count = drives[drive_now].bind_count;
    return drive_now;
}

// However each is reached, through a bind mount or not: the same file
// system, and the one's path in it at or below the other's.
bool drive_inside(uint16_t inner, uint16_t outer)
{
    build_table();
    const drive &in = drives[inner], &out = drives[outer];
    if (!in.volume_path || !out.volume_path || in.volume_device != out.volume_device)
        return false;
    return path_below(in.volume_path, out.volume_path) != 0;
}

// A directory gone since the look above, or whose path no memory was left
// for, is left unread as a search that fails is: its letter stays invalid.
int host_drives_from_directories(const char *const *directories, int count, const char **reason)
{
    for (int i = 0; i < count; i++) {
        if (int error = drive_directory_error(directories[i])) {
            *reason = strerror(error);
            return i;
        }
    }
    int first_failed = -1, first_error = 0;
    bool any = false;
    for (int i = 0; i < count && i < host_drives_most; i++) {
        int error = set_drive(3 + i, directories[i]);
        any = any || error == 0;
        if (error && first_failed < 0) {
            first_failed = i;
            first_error = error;
        }
        if (error)
            keep_unread(strdup(directories[i]), dos_path_not_found, error);
    }
    if (!any && first_failed >= 0) {
        *reason = strerror(first_error);
        return first_failed;
    }
    table_named = true;
    return -1;
}

const char *host_drive_directory(uint16_t drive)
{
    build_table();
    return drive >= 1 && drive <= drive_count ? drives[drive].root : 0;
}
