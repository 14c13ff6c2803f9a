// The LZW decoder with its scan-line output to planes, banked memory or far memory.
#pragma once
#include <cstdint>

// The near block a load takes while it decodes. The decoder keeps its table and its window of
// rows in memory of its own now, but the block is still taken, so that a near heap too small for
// it refuses the load with "File error" before the input buffer is asked for, as it always has.
constexpr uint16_t WORK_BUFFER_SIZE = 17500;

// Negative results besides a bad code (the code with bit 15 set, 8000h to 8FFFh).
constexpr int16_t LZW_BAD_CODE_SIZE = int16_t(0x9000); // ORed with the size byte
constexpr int16_t LZW_READ_ERROR = int16_t(0xA000);

int16_t lzw_decode(uint16_t segment, uint16_t offset, uint16_t width, uint16_t skip,
                   bool double_size, uint16_t row_limit, bool to_memory, uint16_t start_bank,
                   uint16_t bit_mask, uint16_t stride);
void clear_far_buffer(uint16_t width, uint16_t height, uint16_t segment);
