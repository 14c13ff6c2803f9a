// The LZW decoder with its scan-line output to planes, banked memory or far memory.
#pragma once
#include <cstdint>

constexpr uint16_t WORK_BUFFER_SIZE = 17500;
constexpr uint16_t STRING_STACK_OFFSET = 0;
constexpr uint16_t SUFFIX_TABLE_OFFSET = 4096;
constexpr uint16_t PREFIX_TABLE_OFFSET = 8192;
constexpr uint16_t LINE_BUFFER_OFFSET = 16384;
constexpr uint16_t LINE_BUFFER_SIZE = 1116;

extern uint8_t* work_buffer; // taken by show_picture for one load
// Banks from here on are never written: the banks the chip set reaches of the configured ones.
extern uint16_t bank_limit;

// Negative results besides a bad code (the code with bit 15 set, 8000h to 8FFFh).
constexpr int16_t LZW_BAD_CODE_SIZE = int16_t(0x9000); // ORed with the size byte
constexpr int16_t LZW_READ_ERROR = int16_t(0xA000);

int16_t lzw_decode(uint16_t segment, uint16_t offset, uint16_t width, uint16_t skip,
                   uint16_t double_size, uint16_t row_limit, uint16_t to_memory,
                   uint16_t start_bank, uint16_t bit_mask, uint16_t stride);
void clear_far_buffer(uint16_t width, uint16_t height, uint16_t segment);
