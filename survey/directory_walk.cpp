// directory_walk.cpp: lists each directory once, counts its files, then walks its subdirectories.
#include "directory_walk.h"

#include "age_buckets.h"

struct subdir_node {
    char name[dos_name_max];
    subdir_node *next;
};

static const uint8_t search_mask = attr_read_only | attr_hidden | attr_system | attr_directory | attr_archive;

static size_t text_length(const char *text)
{
    size_t length = 0;
    while (text[length])
        length++;
    return length;
}

// path + tail + end into a buffer of `size` bytes; 0 when it would not fit.
static int build_path(char *buffer, size_t size, const char *path, const char *tail, const char *end)
{
    size_t path_length = text_length(path), tail_length = text_length(tail), end_length = text_length(end);
    if (path_length + tail_length + end_length + 1 > size)
        return 0;
    char *out = buffer;
    for (size_t i = 0; i < path_length; i++)
        *out++ = path[i];
    for (size_t i = 0; i < tail_length; i++)
        *out++ = tail[i];
    for (size_t i = 0; i <= end_length; i++)
        *out++ = end[i];
    return 1;
}

static int is_dot_entry(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

static void copy_name(char *to, const char *from)
{
    while ((*to++ = *from++))
        ;
}

static walk_result worse(walk_result a, walk_result b)
{
    return a > b ? a : b;
}

walk_result walk_directory(const char *path)
{
    walk_result result = walk_complete;
    // The buffer takes the longest path this level builds: its own, a name,
    // "\" and the terminator, within the longest path a search takes.
    size_t size = text_length(path) + dos_name_max + 1;
    if (size > dos_path_max)
        size = dos_path_max;
    char *buffer = (char *)take_memory(size);
    find_record *record = (find_record *)take_memory(sizeof(find_record));
    subdir_node *first = 0, *last = 0;
    if (!buffer || !record) {
        result = walk_out_of_memory;
    } else if (!build_path(buffer, size, path, "", "*.*")) {
        result = walk_something_unread;
    } else {
        // A search that fails at once leaves this directory with nothing counted.
        int16_t found = find_first(buffer, search_mask, record);
        for (; found == 0; found = find_next(record)) {
            if (!(record->attribute & attr_directory)) {
                count_file(record->date, record->size);
                continue;
            }
            if (is_dot_entry(record->name))
                continue;
            subdir_node *node = (subdir_node *)take_memory(sizeof(subdir_node));
            if (!node) {
                result = walk_out_of_memory;
                break;
            }
            copy_name(node->name, record->name);
            node->next = 0;
            if (last)
                last->next = node;
            else
                first = node;
            last = node;
        }
        if (found != 0 && found != dos_no_more_files)
            result = walk_something_unread;
        for (subdir_node *node = first; node && result != walk_out_of_memory; node = node->next) {
            if (build_path(buffer, size, path, node->name, "\\")) {
                result = worse(result, walk_directory(buffer));
            } else {
                result = walk_something_unread;  // a path too long to build: as a search that failed
                refresh_bucket_column();
            }
        }
    }
    give_back_memory(record);
    give_back_memory(buffer);
    while (first) {
        subdir_node *next = first->next;
        give_back_memory(first);
        first = next;
    }
    refresh_bucket_column();
    return result;
}
