// heap_test.cpp: the DOS runtime's heap on the host: the room the start-up finds for it, and the heap filled to its end, emptied in each order, and filled again.
#include "dosapi/dos/backend.h"

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

// What com.ld and the start-up give the heap on DOS, here an array of 4,000
// bytes with a guard after it that no block may reach.
enum { heap_bytes = 4000, guard_bytes = 64 };
extern "C" {
alignas(4) char __heap_start[heap_bytes + guard_bytes];
uint16_t dos_heap_bytes = heap_bytes;
}

namespace {

// The start-up's room for the heap: what lies between the end of .bss and
// the stack's share below the stack's top (the block's end, or FFFEh in a
// whole segment). A block that holds exactly .bss and the share starts the
// program with an empty heap; one byte less and it refuses (-1).
struct room_case {
    std::string name;
    uint16_t stack_top, heap_start, stack_bytes;
    int32_t heap;
};

const room_case room_cases[] = {
    {"block_of_exactly_bss_and_the_share", 0x5520, 0x2d20, 0x2800, 0},  // 1,362 paragraphs
    {"a_byte_more", 0x5521, 0x2d20, 0x2800, 1},
    {"a_byte_less", 0x551f, 0x2d20, 0x2800, -1},
    {"a_paragraph_less", 0x5510, 0x2d20, 0x2800, -1},
    {"the_whole_segment", 0xfffe, 0x2d20, 0x2800, 0xfffe - 0x5520},
    {"a_stack_top_below_the_share", 0x27f0, 0x100, 0x2800, -1},
    {"the_share_alone", 0x2800, 0x100, 0x2800, -1},
    {"a_segment_just_holds_them", 0xfffe, 0xd7fe, 0x2800, 0},
};

TEST(runtime_heap, room_is_what_lies_between_bss_and_the_stack)
{
    for (const room_case &c : room_cases)
        EXPECT_EQ(heap_room(c.stack_top, c.heap_start, c.stack_bytes), c.heap) << c.name;
}

enum give_back_order { newest_first, oldest_first, odd_then_even };

// `sizes` are taken in turn, round and round, until a take fails; each
// block costs its size rounded up to even and a 4-byte header.
struct heap_case {
    std::string name;
    std::vector<size_t> sizes;
    give_back_order order;
    size_t blocks;  // how many the heap holds
};

const heap_case heap_cases[] = {
    {"bytes_newest_first", {1}, newest_first, 666},              // 6 each
    {"subdirectory_nodes_oldest_first", {20}, oldest_first, 166},  // 24 each
    {"a_level_of_the_walk_odd_then_even", {16, 43, 20, 20, 20}, odd_then_even, 142},  // 140 a round
    {"empty_and_odd_sizes_oldest_first", {0, 3, 250}, oldest_first, 46},  // 266 a round
    {"one_block_fills_the_heap", {heap_bytes - 4}, newest_first, 1},
    {"one_byte_too_many_for_the_heap", {heap_bytes - 3}, newest_first, 0},
    {"more_than_the_segment", {0x10000 + 2}, newest_first, 0},
    {"the_largest_request", {(size_t)-1}, newest_first, 0},
};

// Takes in turn until a take fails, or `limit` blocks when given.
std::vector<char *> take_until_refused(const heap_case &c, size_t limit = (size_t)-1)
{
    std::vector<char *> blocks;
    while (blocks.size() < limit) {
        char *block = (char *)take_memory(c.sizes[blocks.size() % c.sizes.size()]);
        if (!block)
            break;
        blocks.push_back(block);
    }
    return blocks;
}

// Each block filled with a byte of its own, then read back: blocks that
// overlap, or lie outside the heap, show as a byte changed.
void expect_apart_and_within(const heap_case &c, const std::vector<char *> &blocks)
{
    for (size_t i = 0; i < blocks.size(); i++) {
        size_t size = c.sizes[i % c.sizes.size()];
        ASSERT_GE(blocks[i], __heap_start) << "block " << i;
        ASSERT_LE(blocks[i] + size, __heap_start + heap_bytes) << "block " << i;
        memset(blocks[i], (int)(i % 251) + 1, size);
    }
    for (size_t i = 0; i < blocks.size(); i++) {
        size_t size = c.sizes[i % c.sizes.size()];
        for (size_t at = 0; at < size; at++)
            ASSERT_EQ(blocks[i][at], (char)((int)(i % 251) + 1)) << "block " << i << " byte " << at;
    }
}

// Where each block starts, from the heap's start.
std::vector<ptrdiff_t> offsets(const std::vector<char *> &blocks)
{
    std::vector<ptrdiff_t> result;
    for (char *block : blocks)
        result.push_back(block - __heap_start);
    return result;
}

std::vector<char *> in_order(std::vector<char *> blocks, give_back_order order)
{
    if (order == newest_first)
        std::reverse(blocks.begin(), blocks.end());
    if (order == odd_then_even) {
        std::vector<char *> odd, even;
        for (size_t i = 0; i < blocks.size(); i++)
            (i % 2 ? odd : even).push_back(blocks[i]);
        odd.insert(odd.end(), even.begin(), even.end());
        blocks = odd;
    }
    return blocks;
}

TEST(runtime_heap, filled_and_emptied_it_holds_as_much_again)
{
    memset(__heap_start + heap_bytes, 0x5a, guard_bytes);
    for (const heap_case &c : heap_cases) {
        SCOPED_TRACE(c.name);
        std::vector<char *> blocks = take_until_refused(c);
        EXPECT_EQ(blocks.size(), c.blocks);
        expect_apart_and_within(c, blocks);
        for (char *block : in_order(blocks, c.order))
            give_back_memory(block);
        std::vector<char *> again = take_until_refused(c, blocks.size());
        EXPECT_EQ(offsets(again), offsets(blocks)) << "the same takes again, each where it was";
        EXPECT_EQ(take_memory(c.sizes[again.size() % c.sizes.size()]), nullptr) << "and no more than before";
        for (char *block : in_order(again, newest_first))
            give_back_memory(block);
        EXPECT_EQ(std::string(__heap_start + heap_bytes, guard_bytes), std::string(guard_bytes, 0x5a));
    }
}

}  // namespace
