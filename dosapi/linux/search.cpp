// search.cpp: find_first/find_next over a real directory, opened relative to the drive's root.
#include "backend.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// DOS keeps no handle for a search: the record is all a caller holds, and a
// caller may drop a search half-way. So the searches live in a few slots;
// the record holds a slot and that search's number, and when every slot is
// taken the oldest search is closed to make room (a find next on it then
// just ends).
enum { search_slots = 32 };

struct search {
    DIR *listing;
    uint32_t number;
    uint8_t mask;
    dev_t device;
};

struct search_key {
    int32_t slot;
    uint32_t number;
};

static search searches[search_slots];
static uint32_t searches_started;

static void end_search(search *s)
{
    closedir(s->listing);
    s->listing = 0;
}

static search *free_slot(void)
{
    search *oldest = &searches[0];
    for (search &s : searches) {
        if (!s.listing)
            return &s;
        if (s.number < oldest->number)
            oldest = &s;
    }
    end_search(oldest);
    return oldest;
}

static bool is_dot_entry(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

static void fill_dot_entry(const char *name, find_record *record)
{
    record->attribute = attr_directory;
    packed_local_time(0, &record->date, &record->time);
    record->size = 0;
    strcpy(record->name, name);
}

// The entry as DOS would describe it; false when it is to be passed over.
static bool fill_entry(const search *s, const char *name, find_record *record)
{
    struct stat status;
    // Relative to the open directory and never through a symbolic link: a
    // link counts as a file of its own size, and a loop costs nothing.
    // An entry that went away since the listing, or that cannot be looked
    // at, has nothing to count.
    if (fstatat(dirfd(s->listing), name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    bool directory = S_ISDIR(status.st_mode);
    // Another file system mounted here is another volume. A directory whose
    // name holds a backslash could not be named in a DOS path, so it cannot
    // be walked and is left out rather than mistaken for a deeper one.
    if (directory && (status.st_dev != s->device || strchr(name, '\\')))
        return false;
    uint8_t attribute = directory ? attr_directory : attr_archive;
    if (name[0] == '.')
        attribute |= attr_hidden;
    if (!(status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
        attribute |= attr_read_only;
    uint8_t special = attribute & (attr_hidden | attr_system | attr_directory);
    if (special & ~s->mask)
        return false;
    record->attribute = attribute;
    packed_local_time(status.st_mtim.tv_sec, &record->date, &record->time);
    // Only files have a size to count; FIFOs, sockets and devices report
    // their own (zero) size and are never opened.
    record->size = directory ? 0 : (file_size)status.st_size;
    strncpy(record->name, name, dos_name_max - 1);
    record->name[dos_name_max - 1] = '\0';
    return true;
}

static bool fill_next(search *s, find_record *record)
{
    while (struct dirent *entry = readdir(s->listing)) {
        if (is_dot_entry(entry->d_name)) {
            fill_dot_entry(entry->d_name, record);
            return true;
        }
        if (fill_entry(s, entry->d_name, record))
            return true;
    }
    end_search(s);
    return false;
}

// "\\" is the drive's root, "\\A\\B\\*.*" lists <root>/A/B.
static bool relative_directory(const char *pattern, char *out)
{
    size_t length = strlen(pattern);
    if (length < 4 || pattern[0] != '\\' || strcmp(pattern + length - 3, "*.*") != 0 || length > dos_path_max)
        return false;
    size_t count = 0;
    for (size_t i = 1; i < length - 3; i++)
        out[count++] = pattern[i] == '\\' ? '/' : pattern[i];
    if (count == 0)
        out[count++] = '.';
    out[count] = '\0';
    return true;
}

int16_t find_first(const char *pattern, uint8_t attribute_mask, find_record *record)
{
    int root;
    dev_t device;
    if (!current_drive_root(&root, &device))
        return dos_invalid_drive;
    char directory[dos_path_max];
    if (!relative_directory(pattern, directory))
        return dos_path_not_found;
    int fd = openat(root, directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno == EACCES ? dos_access_denied : errno == EMFILE ? dos_too_many_open_files : dos_path_not_found;
    search *s = free_slot();
    s->listing = fdopendir(fd);
    if (!s->listing) {
        close(fd);
        return dos_too_many_open_files;
    }
    s->number = ++searches_started;
    s->mask = attribute_mask;
    s->device = device;
    search_key key = {(int32_t)(s - searches), s->number};
    memcpy(record->reserved, &key, sizeof key);
    return fill_next(s, record) ? 0 : dos_no_more_files;
}

int16_t find_next(find_record *record)
{
    search_key key;
    memcpy(&key, record->reserved, sizeof key);
    if (key.slot < 0 || key.slot >= search_slots)
        return dos_no_more_files;
    search *s = &searches[key.slot];
    if (!s->listing || s->number != key.number)
        return dos_no_more_files;
    return fill_next(s, record) ? 0 : dos_no_more_files;
}
