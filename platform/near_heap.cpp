// First-fit heap in one byte array. Every block starts with a header holding its size and
// whether it is in use; free neighbours are joined when a block is freed.
#include "platform/near_heap.h"

#include <algorithm>
#include <cstring>

#include "platform/runtime_library.h"

namespace {

constexpr uint32_t GRAIN = 8; // blocks and headers keep 8-byte alignment for any record
struct BlockHeader {
    uint32_t size; // bytes of the block after this header, a multiple of GRAIN
    uint32_t in_use;
};
static_assert(sizeof(BlockHeader) == GRAIN, "a header is one grain");
constexpr uint32_t HEADER = sizeof(BlockHeader);

// The array lies in the program's zeroed data, and bytes past `touched` have been in no block
// since the last reset, so they are still zero: a reset clears only what was handed out, and a
// run maps only the pages its blocks reach.
struct NearHeap {
    uint64_t words[MAX_NEAR_HEAP_BYTES / sizeof(uint64_t)]; // uint64_t keeps the array aligned
    uint32_t bytes;
    uint32_t touched; // bytes from the start that a block or header may have written
};

NearHeap near_heap;

uint8_t* heap_base()
{
    return reinterpret_cast<uint8_t*>(near_heap.words);
}

BlockHeader* header_at(uint32_t offset)
{
    return reinterpret_cast<BlockHeader*>(heap_base() + offset);
}

uint32_t next_offset(uint32_t offset)
{
    return offset + HEADER + header_at(offset)->size;
}

uint32_t round_up(size_t size)
{
    return uint32_t((size + GRAIN - 1) / GRAIN * GRAIN);
}

// Cuts the block at offset to size bytes when the rest can hold a header and one grain.
void split(uint32_t offset, uint32_t size)
{
    BlockHeader* h = header_at(offset);
    if (h->size < size + HEADER + GRAIN)
        return;
    uint32_t rest = offset + HEADER + size;
    *header_at(rest) = BlockHeader{h->size - size - HEADER, 0};
    h->size = size;
}

// Offset of the header of a block that near_malloc handed out, or -1.
int64_t block_offset(void* block)
{
    uint8_t* p = static_cast<uint8_t*>(block);
    if (near_heap.bytes == 0 || p < heap_base() + HEADER || p >= heap_base() + near_heap.bytes)
        return -1;
    for (uint32_t offset = 0; offset < near_heap.bytes; offset = next_offset(offset))
        if (heap_base() + offset + HEADER == p)
            return header_at(offset)->in_use ? int64_t(offset) : -1;
    return -1;
}

void join_free_blocks()
{
    for (uint32_t offset = 0; offset < near_heap.bytes;) {
        BlockHeader* h = header_at(offset);
        uint32_t next = next_offset(offset);
        if (!h->in_use && next < near_heap.bytes && !header_at(next)->in_use)
            h->size += HEADER + header_at(next)->size;
        else
            offset = next;
    }
}

} // namespace

void reset_near_heap(uint32_t bytes)
{
    bytes = std::min(bytes, MAX_NEAR_HEAP_BYTES) / GRAIN * GRAIN;
    std::memset(near_heap.words, 0, near_heap.touched);
    near_heap.bytes = near_heap.touched = 0;
    if (bytes < HEADER + GRAIN)
        return;
    near_heap.bytes = bytes;
    near_heap.touched = HEADER;
    *header_at(0) = BlockHeader{bytes - HEADER, 0};
}

void* near_malloc(size_t size)
{
    if (size == 0 || size > near_heap.bytes)
        return nullptr;
    uint32_t wanted = round_up(size);
    for (uint32_t offset = 0; offset < near_heap.bytes; offset = next_offset(offset)) {
        BlockHeader* h = header_at(offset);
        if (h->in_use || h->size < wanted)
            continue;
        split(offset, wanted);
        h->in_use = 1;
        // The block and the header split off after it.
        near_heap.touched =
            std::max(near_heap.touched, std::min(near_heap.bytes, next_offset(offset) + HEADER));
        return heap_base() + offset + HEADER;
    }
    return nullptr;
}

void near_free(void* block)
{
    int64_t offset = block_offset(block);
    if (offset < 0)
        return; // null, or not a block of this heap: the C library ignores it too
    header_at(uint32_t(offset))->in_use = 0;
    join_free_blocks();
}

size_t near_largest_free()
{
    uint32_t largest = 0;
    for (uint32_t offset = 0; offset < near_heap.bytes; offset = next_offset(offset))
        if (!header_at(offset)->in_use)
            largest = std::max(largest, header_at(offset)->size);
    return largest;
}

void* near_shrink(void* block, size_t size)
{
    int64_t offset = block_offset(block);
    if (offset < 0 || size == 0 || round_up(size) > header_at(uint32_t(offset))->size)
        return nullptr;
    split(uint32_t(offset), round_up(size));
    join_free_blocks();
    return block;
}
