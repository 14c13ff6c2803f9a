// The near heap of the program's 64 KB data segment. near_malloc, near_free,
// near_largest_free and near_shrink are declared with the run-time library that offers them.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t MAX_NEAR_HEAP_BYTES = 65536;

// An empty heap of the given size (cut to MAX_NEAR_HEAP_BYTES).
void reset_near_heap(uint32_t bytes);
