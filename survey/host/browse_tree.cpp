// browse_tree.cpp: the browser's directories in blocks that never move: each name and packed table once, most buckets zero and left out.
#include "survey/host/browse_tree.h"

#include <stdlib.h>
#include <string.h>

// Blocks of a fixed size, so nothing is copied as the tree grows and no
// more than one block's room is ever spare.
enum : size_t {
    // An index splits into a block, its high bits, and a slot, its low 14 bits: directory 16385 is
    // slot 1 of block 1.
    directory_block_shift = 14,
    directory_block_size = (size_t)1 << directory_block_shift,
    byte_block_shift = 20,
    byte_block_size = (size_t)1 << byte_block_shift,
    name_most = 4096,  // a drive's directory is at most a path's length
};

// Room in a list of blocks for one past `count`: the list doubles from 8.
static bool grow_list(void ***list, size_t count)
{
    // No capacity is kept, so it is read off the count: full only at 8, 16, 32 and so on. At 9 to
    // 15 the list of 16 still has room; below 8 it is asked for 8 again.
    if (count >= 8 && count & (count - 1))
        return true;
    size_t capacity = count < 8 ? 8 : count * 2;
    void **grown = (void **)realloc(*list, capacity * sizeof(void *));
    // A failed realloc leaves the old list where it was, still the tree's, so tree_free can
    // release it.
    if (!grown)
        return false;
    *list = grown;
    return true;
}

static tree_directory *new_directory(scan_tree *tree)
{
    size_t index = tree->directory_count;
    // subtree_start and a level's first hold an index in 32 bits, so no directory is kept past
    // that range.
    if (index >> 32)
        return 0;
    if ((index & (directory_block_size - 1)) == 0) {
        size_t block = index >> directory_block_shift;
        void **list = (void **)tree->directory_blocks;
        if (!grow_list(&list, block))
            return 0;
        // Stored before the block is asked for: the realloc may have moved the list, and a failure
        // below must not leave the tree with the old pointer.
        tree->directory_blocks = (tree_directory **)list;
        tree_directory *made = (tree_directory *)malloc(directory_block_size * sizeof(tree_directory));
        if (!made)
            return 0;
        tree->directory_blocks[block] = made;
        // Counted only once its pointer is in the list, so tree_free never frees a slot that was
        // not filled.
        tree->directory_block_count = block + 1;
    }
    tree->directory_count++;
    return &tree->directory_blocks[index >> directory_block_shift][index & (directory_block_size - 1)];
}

// Room for `size` bytes in one block: where they go, and their place.
static uint8_t *packed_room(scan_tree *tree, size_t size, uint64_t *at)
{
    // A record never straddles two blocks, so it can be read through one pointer; what is left of
    // the old block stays unused. The room is not claimed here: tree_add moves bytes_used on once
    // it knows the true length.
    if (!tree->byte_block_count || tree->bytes_used + size > byte_block_size) {
        void **list = (void **)tree->byte_blocks;
        if (!grow_list(&list, tree->byte_block_count))
            return 0;
        tree->byte_blocks = (uint8_t **)list;
        uint8_t *made = (uint8_t *)malloc(byte_block_size);
        if (!made)
            return 0;
        tree->byte_blocks[tree->byte_block_count++] = made;
        tree->bytes_used = 0;
    }
    *at = (uint64_t)(tree->byte_block_count - 1) << byte_block_shift | tree->bytes_used;
    return tree->byte_blocks[tree->byte_block_count - 1] + tree->bytes_used;
}

// Seven bits a byte, lowest first, the high bit set on each byte but the last: 300 becomes 0xAC
// 0x02, and zero takes one byte.
static uint8_t *put_number(uint8_t *out, uint64_t value)
{
    while (value >= 0x80) {
        *out++ = (uint8_t)(value | 0x80);
        value >>= 7;
    }
    *out++ = (uint8_t)value;
    return out;
}

// Undoes put_number: 0xAC gives 44, 0x02 adds 2 << 7, together 300. The end is known only by a
// byte without the high bit, so `in` must stand at the start of a number.
static const uint8_t *get_number(const uint8_t *in, uint64_t *value)
{
    uint64_t got = 0;
    for (int shift = 0;; shift += 7) {
        uint8_t byte = *in++;
        // Widened before the shift, which passes 31 for large values.
        got |= (uint64_t)(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            break;
    }
    *value = got;
    return in;
}

// The table as a mask of the buckets that hold files, then the bytes and
// files of each of those.
static uint8_t *pack_table(uint8_t *out, const age_table &table)
{
    // One bit a bucket, so bucket_count can't pass 16. Files of no bytes still set their bit;
    // buckets 0 and 3 give the mask 9, stored low byte first.
    uint16_t mask = 0;
    for (int i = 0; i < bucket_count; i++)
        if (table.files[i] || table.bytes[i])
            mask = (uint16_t)(mask | 1u << i);
    *out++ = (uint8_t)mask;
    *out++ = (uint8_t)(mask >> 8);
    for (int i = 0; i < bucket_count; i++)
        if (mask >> i & 1) {
            out = put_number(out, table.bytes[i]);
            out = put_number(out, table.files[i]);
        }
    return out;
}

// The array may move as it grows, so a pointer from an earlier call is not to be used after
// another.
static tree_level *level_at(scan_tree *tree, size_t depth)
{
    if (depth >= tree->level_count) {
        size_t count = depth + 1 > tree->level_count * 2 ? depth + 1 : tree->level_count * 2;
        tree_level *grown = (tree_level *)realloc(tree->levels, count * sizeof(tree_level));
        if (!grown)
            return 0;
        // New levels must read as not started, since tree_add tells by that whether a directory
        // had children.
        memset(grown + tree->level_count, 0, (count - tree->level_count) * sizeof(tree_level));
        tree->levels = grown;
        tree->level_count = count;
    }
    return &tree->levels[depth];
}

// Must be called children first. The level below holds what the directory's children gathered; it
// is used up here and cleared for the next sibling's children, while this directory's subtree is
// added to its own level for its parent.
bool tree_add(scan_tree *tree, uint16_t drive, const char *name, size_t length, size_t depth, const age_table &table,
              const old_tally &old, bool complete)
{
    if (length > name_most)
        length = name_most;
    tree_level *level = level_at(tree, depth);
    tree_level *below = level_at(tree, depth + 1);
    if (!level || !below)
        return false;
    // Taken again, as the second level_at may have moved the levels.
    level = &tree->levels[depth];
    size_t index = tree->directory_count;
    uint64_t at;
    // The name, its NUL, the mask, and at most ten bytes a number.
    uint8_t *packed = packed_room(tree, length + 3 + (bucket_count * 2 + (tree->tallied ? 2 : 0)) * 10, &at);
    // The packed room is still unclaimed if this fails, so bytes_used stays true.
    tree_directory *directory = packed ? new_directory(tree) : 0;
    if (!directory)
        return false;
    memcpy(packed, name, length);
    packed[length] = 0;
    uint8_t *end = pack_table(packed + length + 1, table);
    if (tree->tallied) {
        end = put_number(end, old.bytes);
        end = put_number(end, old.files);
    }
    // Claims only what was written; the rest of the worst-case room goes to the next record.
    tree->bytes_used += (size_t)(end - packed);
    // With x kept as 0, its parent a as 1, a's sibling b as 2 and their parent as 3, a starts at
    // 0, b at its own index 2, and 3 at 0.
    uint32_t start = below->started ? below->first : (uint32_t)index;
    *directory = tree_directory{at, start, (uint8_t)drive, (uint8_t)complete};
    // Its own files: the subtree's, less its children's.
    uint64_t bytes = sum_from(table.bytes, 0), files = sum_from(table.files, 0);
    // A subtree of 100 bytes whose children hold 70 adds 30. The smaller of the two is taken away,
    // so the difference can't wrap below zero.
    tree->own_bytes = add_saturating(tree->own_bytes, bytes - (below->bytes < bytes ? below->bytes : bytes));
    tree->own_files = add_saturating(tree->own_files, files - (below->files < files ? below->files : files));
    *below = tree_level{0, false, 0, 0};
    // The first sibling sets where the parent's subtree will start: at that sibling's own start,
    // not its index, so its descendants are included.
    if (!level->started)
        *level = tree_level{start, true, 0, 0};
    level->bytes = add_saturating(level->bytes, bytes);
    level->files = add_saturating(level->files, files);
    return true;
}

void tree_free(scan_tree *tree)
{
    for (size_t i = 0; i < tree->directory_block_count; i++)
        free(tree->directory_blocks[i]);
    for (size_t i = 0; i < tree->byte_block_count; i++)
        free(tree->byte_blocks[i]);
    free(tree->directory_blocks);
    free(tree->byte_blocks);
    free(tree->levels);
    // Leaves an empty tree; tallied is cleared too and must be set again before the tree is filled
    // anew.
    memset(tree, 0, sizeof *tree);
}

// The index must be below tree_size: the top has no record. The reference holds while the tree
// grows, as blocks don't move.
const tree_directory &tree_at(const scan_tree *tree, size_t index)
{
    return tree->directory_blocks[index >> directory_block_shift][index & (directory_block_size - 1)];
}

static const uint8_t *packed_at(const scan_tree *tree, size_t index)
{
    // The place holds the block above its low 20 bits and the offset within them.
    uint64_t at = tree_at(tree, index).packed_at;
    return tree->byte_blocks[at >> byte_block_shift] + (at & (byte_block_size - 1));
}

const char *tree_name(const scan_tree *tree, size_t index)
{
    return (const char *)packed_at(tree, index);
}

// The table of the directory `index`, and where its packed bytes end.
static const uint8_t *unpack_table(const scan_tree *tree, size_t index, age_table *table)
{
    const uint8_t *in = packed_at(tree, index);
    in += strlen((const char *)in) + 1;
    uint16_t mask = (uint16_t)(in[0] | in[1] << 8);
    in += 2;
    for (int i = 0; i < bucket_count; i++) {
        table->bytes[i] = table->files[i] = 0;
        if (mask >> i & 1) {
            in = get_number(in, &table->bytes[i]);
            in = get_number(in, &table->files[i]);
        }
    }
    return in;
}

void tree_table(const scan_tree *tree, size_t index, age_table *table)
{
    unpack_table(tree, index, table);
}

old_tally tree_old(const scan_tree *tree, size_t index)
{
    old_tally old = {0, 0};
    if (!tree->tallied)
        return old;
    age_table table;
    // The tally has no place of its own stored, so the table is unpacked just to find where it
    // ends. Bytes come first, as tree_add wrote them.
    get_number(get_number(unpack_table(tree, index, &table), &old.bytes), &old.files);
    return old;
}

// The top's subtree is the whole tree, so it starts at 0.
static size_t start_of(const scan_tree *tree, size_t parent)
{
    return parent == tree_size(tree) ? 0 : tree_at(tree, parent).subtree_start;
}

// A parent is kept right after its last child; one whose subtree starts at its own index has none.
size_t tree_last_child(const scan_tree *tree, size_t parent)
{
    return parent > start_of(tree, parent) ? parent - 1 : tree_none;
}

// The sibling before lies just ahead of this child's whole subtree. Under parent 3 starting at 0,
// child 2 starts at 2, so 1 comes next; 1 starts at 0, which ends the walk.
size_t tree_child_before(const scan_tree *tree, size_t parent, size_t child)
{
    size_t start = tree_at(tree, child).subtree_start;
    return start > start_of(tree, parent) ? start - 1 : tree_none;
}

// Names match byte for byte, case included; of two alike, the one kept last is found.
size_t tree_child_named(const scan_tree *tree, size_t parent, const char *name)
{
    for (size_t child = tree_last_child(tree, parent); child != tree_none;
         child = tree_child_before(tree, parent, child))
        if (strcmp(tree_name(tree, child), name) == 0)
            return child;
    return tree_none;
}
