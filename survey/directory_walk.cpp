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

// path + tail + end into buffer; 0 when it would not fit.
static int build_path(char *buffer, const char *path, const char *tail, const char *end)
{
    size_t path_length = text_length(path), tail_length = text_length(tail), end_length = text_length(end);
    if (path_length + tail_length + end_length + 1 > dos_path_max)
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

int walk_directory(const char *path)
{
    int complete = 1;
    char *buffer = (char *)take_memory(dos_path_max);
    find_record *record = (find_record *)take_memory(sizeof(find_record));
    subdir_node *first = 0, *last = 0;
    if (!buffer || !record) {
        complete = 0;
    } else if (build_path(buffer, path, "", "*.*")) {
        // A search that fails at once leaves this directory with nothing counted.
        for (int16_t found = find_first(buffer, search_mask, record); found == 0; found = find_next(record)) {
            if (!(record->attribute & attr_directory)) {
                count_file(record->date, record->size);
                continue;
            }
            if (is_dot_entry(record->name))
                continue;
            subdir_node *node = (subdir_node *)take_memory(sizeof(subdir_node));
            if (!node) {
                complete = 0;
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
        for (subdir_node *node = first; node && complete; node = node->next) {
            if (build_path(buffer, path, node->name, "\\"))
                complete = walk_directory(buffer);
            else
                refresh_bucket_column();  // a path too long to build: as a search that failed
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
    return complete;
}
