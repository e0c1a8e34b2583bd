// directory_walk.cpp: lists each directory once, counts its files, then walks its subdirectories.
#include "survey/directory_walk.h"

#include "survey/age_buckets.h"
#include "survey/directory_totals.h"

// A subdirectory found in a listing; its name, NUL-terminated, follows the
// node in the same block, as long as the name is.
struct subdir_node {
    subdir_node *next;
};

static const uint8_t search_mask = attr_read_only | attr_hidden | attr_system | attr_directory | attr_archive;

// The path of the directory being walked, shared by every level: a level
// writes a subdirectory's name and "\" after its own path and hands the
// longer path down, so a walk holds one path, however deep it goes, and
// memory grows with the depth, not with its square.
static char *path_text;
static size_t path_size;

// The record of the one listing under way, shared by every level as the
// path is: a level's listing is over before the level below it starts its
// own. Taken with the path before the first level, it lies below every
// level's subdirectories on DOS's heap, which would otherwise keep each
// level's record, given back above them, until the level ends.
static find_record *record;

static size_t text_length(const char *text)
{
    size_t length = 0;
    while (text[length])
        length++;
    return length;
}

static void copy_bytes(char *to, const char *from, size_t count)
{
    for (size_t i = 0; i < count; i++)
        to[i] = from[i];
}

static char *node_name(subdir_node *node)
{
    return (char *)(node + 1);
}

static walk_result worse(walk_result a, walk_result b)
{
    return a > b ? a : b;
}

// Room in the shared path for `needed` bytes, terminator included:
// walk_complete; walk_something_unread when the path would pass the longest
// a search takes (that directory is as one whose search failed);
// walk_out_of_memory when no larger buffer can be had.
static walk_result path_room(size_t needed)
{
    if (needed <= path_size)
        return walk_complete;
    if (needed > dos_path_max)
        return walk_something_unread;
    size_t size = path_size * 2 > needed ? path_size * 2 : needed < 256 ? 256 : needed;
    if (size > dos_path_max)
        size = dos_path_max;
    char *grown = (char *)take_memory(size);
    if (!grown)
        return walk_out_of_memory;
    if (path_text)
        copy_bytes(grown, path_text, path_size);
    give_back_memory(path_text);
    path_text = grown;
    path_size = size;
    return walk_complete;
}

// Walks the directory whose path, ending in "\", is the first `length`
// bytes of the shared path.
static walk_result walk_level(size_t length)
{
    if (!directory_entered())
        return walk_out_of_memory;
    subdir_node *first = 0, *last = 0;
    walk_result result = path_room(length + 4);
    if (result == walk_complete) {
        copy_bytes(path_text + length, "*.*", 4);
        // A search that fails at once leaves this directory with nothing counted.
        int16_t found = find_first(path_text, search_mask, record);
        for (; found == 0; found = find_next(record)) {
            if (!(record->attribute & attr_directory)) {
                file_found(path_text, length, *record);
                continue;
            }
            size_t name_length = text_length(record->name);
            if (is_dot_entry(record->name, name_length))
                continue;
            subdir_node *node = (subdir_node *)take_memory(sizeof(subdir_node) + name_length + 1);
            if (!node) {
                result = walk_out_of_memory;
                break;
            }
            copy_bytes(node_name(node), record->name, name_length + 1);
            node->next = 0;
            if (last)
                last->next = node;
            else
                first = node;
            last = node;
        }
        if (found == dos_insufficient_memory)
            result = walk_out_of_memory;  // what the search itself needed could not be had
        else if (found != 0 && found != dos_no_more_files)
            result = walk_something_unread;
    }
    for (subdir_node *node = first; node && result != walk_out_of_memory; node = node->next) {
        size_t name_length = text_length(node_name(node));
        walk_result room = path_room(length + name_length + 2);
        if (room == walk_complete) {
            copy_bytes(path_text + length, node_name(node), name_length);
            copy_bytes(path_text + length + name_length, "\\", 2);
            room = walk_level(length + name_length + 1);
        } else if (room == walk_something_unread) {
            refresh_bucket_column();  // a path too long to build: as a search that failed
        }
        result = worse(result, room);
    }
    while (first) {
        subdir_node *next = first->next;
        give_back_memory(first);
        first = next;
    }
    refresh_bucket_column();
    directory_left(path_text, length, result);
    return result;
}

walk_result walk_directory(const char *path)
{
    size_t length = text_length(path);
    walk_result result = path_room(length + 1);
    if (result == walk_complete) {
        record = (find_record *)take_memory(sizeof(find_record));
        result = record ? walk_complete : walk_out_of_memory;
    }
    if (result == walk_complete) {
        copy_bytes(path_text, path, length + 1);
        result = walk_level(length);
    } else {
        refresh_bucket_column();
    }
    give_back_memory(record);
    record = 0;
    give_back_memory(path_text);
    path_text = 0;
    path_size = 0;
    return result;
}
