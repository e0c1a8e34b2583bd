// drives.cpp: select_drive, current_drive (dosapi.h), host_drives_from_directories, host_drive_directory (host.h): the drive table (directories named, OSTREL_DRIVES, else / and the mounted disks), its mount points, and select/current drive.
#include "dosapi/linux/terminal.h"
#include "dosapi/linux/unread.h"
#include "dosapi/linux/walk.h"

#include "dosapi/host.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { drive_count = 26 };

// A drive holds no descriptor: the searches open its directory when they
// need it, so 26 drives cost no more descriptors than one.
struct drive {
    char *root;          // the real path of the drive's directory; 0 when invalid
    char *mount_points;  // below it, relative to it, each ending in NUL, then an empty one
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
    drives[number] = drive{root, 0};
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

// /proc/self/mounts writes blanks, tabs, newlines and backslashes in mount
// points as \ and three octal digits.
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
// Why / could not be a drive, or 0.
static int read_mount_table(void)
{
    int root_error = set_drive(3, "/");
    FILE *mounts = fopen("/proc/self/mounts", "r");
    if (!mounts)
        return root_error;
    int next = 4;
    char line[8192];
    while (next <= drive_count && fgets(line, sizeof line, mounts)) {
        char *fields[3];
        char *rest = line;
        int count = 0;
        while (count < 3 && (fields[count] = strsep(&rest, " \t\n")))
            count++;
        if (count < 3)
            continue;
        unescape_mount_point(fields[1]);
        if (strcmp(fields[1], "/") == 0 || !is_disk_type(fields[2]))
            continue;
        char *real = realpath(fields[1], 0);
        bool known = false;
        for (int number = 3; number < next && real; number++)
            known = known || (drives[number].root && strcmp(drives[number].root, real) == 0);
        free(real);
        if (known)
            continue;
        if (set_drive(next, fields[1]) == 0)
            next++;
    }
    fclose(mounts);
    return root_error;
}

// Mount point `point` below `root`, as a path relative to it; 0 when not below.
static const char *below_root(const char *point, const char *root)
{
    size_t length = strlen(root);
    if (strcmp(root, "/") == 0)
        return point[1] ? point + 1 : 0;
    if (strncmp(point, root, length) != 0 || point[length] != '/' || !point[length + 1])
        return 0;
    return point + length + 1;
}

// Every mount point below each drive's directory, bind mounts of the same
// file system included, from one reading of the mount table: a search then
// looks twice only at the entries of directories that lead to one.
static void find_mount_points(void)
{
    size_t sizes[drive_count + 1] = {};
    char *texts[drive_count + 1] = {};
    FILE *table = fopen("/proc/self/mountinfo", "r");
    char *line = 0;
    size_t line_size = 0;
    while (table && getline(&line, &line_size, table) > 0) {
        // "id parent major:minor root mount-point options ..."
        char *rest = line, *point = 0;
        for (int field = 0; field < 5; field++)
            point = strsep(&rest, " ");
        if (!point)
            continue;
        unescape_mount_point(point);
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
    free(line);
    if (table)
        fclose(table);
    static char none[1] = "";
    for (int number = 1; number <= drive_count; number++) {
        if (texts[number])
            texts[number][sizes[number]] = '\0';
        drives[number].mount_points = texts[number] ? texts[number] : none;
    }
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
    else if (!table_named)
        root_error = read_mount_table();
    find_mount_points();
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

uint16_t current_drive_root(const char **root, const char **mount_points)
{
    build_table();
    if (!drives[drive_now].root)
        return 0;
    *root = drives[drive_now].root;
    *mount_points = drives[drive_now].mount_points;
    return drive_now;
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
