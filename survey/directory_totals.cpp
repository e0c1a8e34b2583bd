// directory_totals.cpp: a table of each age bucket's bytes and files per directory level, each level's added to its parent's as it ends.
#include "survey/directory_totals.h"

static void (*walked_to)(void *context, const walked_directory &directory);
static void *walked_context;
static size_t deepest_kept;
static uint16_t walked_drive;
// One table per level entered, to deepest_kept; `depth` counts the levels
// entered, so the walk's current level is depth - 1.
static age_table *tables;
static size_t table_capacity, depth;

void keep_directory_tables(size_t deepest, void (*walked)(void *context, const walked_directory &directory),
                           void *context)
{
    walked_to = walked;
    walked_context = context;
    deepest_kept = deepest;
}

static void clear_table(age_table *table)
{
    for (int16_t i = 0; i < bucket_count; i++)
        table->bytes[i] = table->files[i] = 0;
}

// A table for level `level`, the tables above it kept.
static bool table_room(size_t level)
{
    if (level < table_capacity)
        return true;
    size_t capacity = table_capacity ? table_capacity * 2 : 8;
    age_table *grown = (age_table *)take_memory(capacity * sizeof(age_table));
    if (!grown)
        return false;
    for (size_t i = 0; i < table_capacity; i++)
        grown[i] = tables[i];
    give_back_memory(tables);
    tables = grown;
    table_capacity = capacity;
    return true;
}

static void give_tables_back(void)
{
    give_back_memory(tables);
    tables = 0;
    table_capacity = 0;
}

bool directory_entered(void)
{
    if (!walked_to)
        return true;
    // A walk covers one drive, which stays current while it runs.
    if (depth == 0)
        walked_drive = current_drive();
    if (depth <= deepest_kept) {
        if (!table_room(depth)) {
            if (depth == 0)
                give_tables_back();
            return false;
        }
        clear_table(&tables[depth]);
    }
    depth++;
    return true;
}

void file_counted(uint16_t bucket, file_size size)
{
    if (!walked_to || depth == 0)
        return;
    age_table *table = &tables[depth - 1 < deepest_kept ? depth - 1 : deepest_kept];
    table->bytes[bucket] = add_saturating(table->bytes[bucket], size);
    table->files[bucket]++;
}

void directory_left(const char *path, size_t length, walk_result result)
{
    if (!walked_to || depth == 0)
        return;
    size_t level = --depth;
    if (level > deepest_kept)
        return;
    walked_to(walked_context, walked_directory{walked_drive, path, length, level, &tables[level], result});
    if (level == 0) {
        give_tables_back();
        return;
    }
    add_table(&tables[level - 1], tables[level]);
}
