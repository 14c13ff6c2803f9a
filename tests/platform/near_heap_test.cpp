/*
 * Checks the near heap through near_malloc, near_free, near_shrink and near_largest_free. The size
 * of the largest free block is the main yardstick: a test reads it, allocates and frees, then
 * reads it again to see whether holes merged. The fixture resets the machine before a test runs,
 * so blocks a test leaves allocated do not reach the next one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/machine.h"
#include "platform/runtime_library.h"

namespace {

class NearHeap : public testing::Test {
  protected:
    void SetUp() override { reset_machine(MachineConfig{}); }
};

TEST_F(NearHeap, HoldsTheLargestNearSetOfBuffersAtOnce)
{
    // The GIF writer's three tables beside the menu's list and a small buffer of the viewer.
    std::vector<void*> blocks;
    for (size_t size : {20500u, 2500u, 20010u, 9000u, 1024u}) {
        void* p = near_malloc(size);
        ASSERT_NE(p, nullptr) << size;
        std::memset(p, 0xAA, size);
        blocks.push_back(p);
    }
    for (void* p : blocks)
        near_free(p);
    // The five sizes add up to 53034 bytes, so 57000 in one piece is possible only once the freed
    // blocks have merged with each other and with the space around them.
    EXPECT_GE(near_largest_free(), 57000u);
}

TEST_F(NearHeap, LargestFreeIsExactlyWhatMallocCanReturn)
{
    size_t largest = near_largest_free();
    EXPECT_EQ(near_malloc(largest + 1), nullptr);
    void* p = near_malloc(largest);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(near_largest_free(), 0u);
    EXPECT_EQ(near_malloc(1), nullptr);
    near_free(p);
    EXPECT_EQ(near_largest_free(), largest);
}

TEST_F(NearHeap, FirstFitTakesTheLowestHoleThatFits)
{
    // c stays allocated and keeps the two holes apart. Both could hold 2000 bytes, so only the
    // lower address makes b the answer.
    void* a = near_malloc(1000);
    void* b = near_malloc(3000);
    void* c = near_malloc(1000);
    void* d = near_malloc(3000);
    ASSERT_TRUE(a && b && c && d);
    near_free(b);
    near_free(d);
    EXPECT_EQ(near_malloc(2000), b);
}

TEST_F(NearHeap, FreedNeighboursCoalesceInEitherOrder)
{
    size_t whole = near_largest_free();
    // Order 0 frees c, b, a and order 1 frees a, b, c, so merging is needed both with a free block
    // above and with one below.
    for (int order = 0; order < 2; ++order) {
        SCOPED_TRACE(order);
        void* a = near_malloc(4000);
        void* b = near_malloc(4000);
        void* c = near_malloc(4000);
        near_free(order ? a : c);
        near_free(b);
        near_free(order ? c : a);
        EXPECT_EQ(near_largest_free(), whole);
    }
}

TEST_F(NearHeap, ShrinkGivesTheTailBack)
{
    void* list = near_malloc(9000);
    ASSERT_NE(list, nullptr);
    size_t before = near_largest_free();
    EXPECT_EQ(near_shrink(list, 400), list);
    // Shrinking 9000 to 400 releases about 8600 bytes; the bound of 8000 leaves room for
    // bookkeeping and rounding.
    EXPECT_GE(near_largest_free(), before + 8000);
    EXPECT_EQ(near_shrink(list, 800), nullptr);
}

TEST_F(NearHeap, ForeignPointersAndNullAreIgnored)
{
    size_t whole = near_largest_free();
    int outside = 0;
    near_free(nullptr);
    near_free(&outside);
    char* p = static_cast<char*>(near_malloc(100));
    near_free(p + 8); // not the start of a block
    // Still smaller than the whole heap, so the call with p + 8 did not release the block.
    EXPECT_LT(near_largest_free(), whole);
    near_free(p);
    EXPECT_EQ(near_largest_free(), whole);
}

TEST_F(NearHeap, AResetLeavesEveryByteZeroAgain)
{
    // Blocks written at the heap's start or all through it, then a reset to the same or another
    // size: the whole heap taken as one block reads as zeros.
    MachineConfig small;
    small.near_heap_bytes = 4096;
    struct Round {
        MachineConfig first;
        bool fill_all;
        MachineConfig next;
    };
    const Round rounds[] = {{MachineConfig{}, false, MachineConfig{}},
                            {MachineConfig{}, true, MachineConfig{}},
                            {MachineConfig{}, true, small},
                            {small, true, MachineConfig{}},
                            {small, false, small}};
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.first.near_heap_bytes * 2 + round.fill_all);
        reset_machine(round.first);
        // Size 0 stands for all that is left after the first two blocks when fill_all is set;
        // otherwise it allocates nothing.
        for (size_t size : {24, 1000, 0}) {
            if (size == 0 && round.fill_all)
                size = near_largest_free();
            if (void* p = size ? near_malloc(size) : nullptr)
                std::memset(p, 0xAA, size);
        }
        reset_machine(round.next);
        size_t whole = near_largest_free();
        const uint8_t* p = static_cast<const uint8_t*>(near_malloc(whole));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(size_t(std::count(p, p + whole, 0)), whole);
    }
}

TEST_F(NearHeap, SizeFollowsTheMachineConfiguration)
{
    MachineConfig small;
    small.near_heap_bytes = 4096;
    reset_machine(small);
    EXPECT_LE(near_largest_free(), 4096u);
    EXPECT_GE(near_largest_free(), 4000u);
    EXPECT_EQ(near_malloc(17500), nullptr);
}

} // namespace
