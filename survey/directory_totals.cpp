// directory_totals.cpp: a table of each age bucket's bytes and files per directory level, each level's added to its parent's as it ends, and each file counted handed to whoever listens.
#include "survey/directory_totals.h"

static void (*walked_to)(void *context, const walked_directory &directory);
static void *walked_context;
static size_t deepest_kept;
static bool (*old_file)(const find_record &record);
static void (*found_to)(void *context, const found_file &file);
static void *found_context;
static uint16_t walked_drive;

// What is kept of one level entered: its table and its old files.
struct level_totals {
    age_table table;
    old_tally old;
};
// One per level entered, to deepest_kept; `depth` counts the levels
// entered, so the walk's current level is depth - 1.
static level_totals *levels;
static size_t level_capacity, depth;

void keep_directory_tables(size_t deepest, void (*walked)(void *context, const walked_directory &directory),
                           void *context)
{
    walked_to = walked;
    walked_context = context;
    deepest_kept = deepest;
}

void tally_old_files(bool (*is_old)(const find_record &record))
{
    old_file = is_old;
}

void listen_to_files(void (*found)(void *context, const found_file &file), void *context)
{
    found_to = found;
    found_context = context;
}

static void clear_level(level_totals *level)
{
    for (int16_t i = 0; i < bucket_count; i++)
        level->table.bytes[i] = level->table.files[i] = 0;
    level->old = old_tally{0, 0};
}

// Totals for level `level`, those above it kept.
static bool level_room(size_t level)
{
    if (level < level_capacity)
        return true;
    size_t capacity = level_capacity ? level_capacity * 2 : 8;
    level_totals *grown = (level_totals *)take_memory(capacity * sizeof(level_totals));
    if (!grown)
        return false;
    for (size_t i = 0; i < level_capacity; i++)
        grown[i] = levels[i];
    give_back_memory(levels);
    levels = grown;
    level_capacity = capacity;
    return true;
}

static void give_levels_back(void)
{
    give_back_memory(levels);
    levels = 0;
    level_capacity = 0;
}

bool directory_entered(void)
{
    if (!walked_to && !found_to)
        return true;
    // A walk covers one drive, which stays current while it runs.
    if (depth == 0)
        walked_drive = current_drive();
    if (walked_to && depth <= deepest_kept) {
        if (!level_room(depth)) {
            if (depth == 0)
                give_levels_back();
            return false;
        }
        clear_level(&levels[depth]);
    }
    depth++;
    return true;
}

void file_found(const char *path, size_t length, const find_record &record)
{
    uint16_t bucket = count_file(record.date, record.size);
    if (depth == 0)
        return;
    if (walked_to) {
        level_totals *level = &levels[depth - 1 < deepest_kept ? depth - 1 : deepest_kept];
        level->table.bytes[bucket] = add_saturating(level->table.bytes[bucket], record.size);
        level->table.files[bucket]++;
        if (old_file && old_file(record)) {
            level->old.bytes = add_saturating(level->old.bytes, record.size);
            level->old.files++;
        }
    }
    if (found_to)
        found_to(found_context, found_file{walked_drive, path, length, &record});
}

void directory_left(const char *path, size_t length, walk_result result)
{
    if (depth == 0)
        return;
    size_t level = --depth;
    if (!walked_to || level > deepest_kept)
        return;
    const level_totals &ended = levels[level];
    walked_to(walked_context, walked_directory{walked_drive, path, length, level, &ended.table, ended.old, result});
    if (level == 0) {
        give_levels_back();
        return;
    }
    add_table(&levels[level - 1].table, ended.table);
    levels[level - 1].old.bytes = add_saturating(levels[level - 1].old.bytes, ended.old.bytes);
    levels[level - 1].old.files = add_saturating(levels[level - 1].old.files, ended.old.files);
}
