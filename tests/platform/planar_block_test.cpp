// A block written into the planes leaves display memory and the latches exactly as the same
// bytes written one at a time, for every write mode and register setting, at the end of a
// window and at the end of display memory.
#include <gtest/gtest.h>

#include <vector>

#include "platform/adapter.h"
#include "platform/display_output.h"
#include "platform/pc.h"
#include "tests/support/adapter_ports.h"

namespace {

struct BlockCase {
    const char* name;
    uint16_t banks;
    uint8_t tseng_segment; // 3CDh
    uint8_t graphics_mode; // 3CEh index 05h
    uint8_t rotate;        // 3CEh index 03h: function and rotation
    uint8_t enable_set_reset;
    uint8_t bit_mask;
    uint8_t map_mask;
    uint16_t segment;
    uint16_t offset;
    uint32_t count;
};

const BlockCase BLOCK_CASES[] = {
    // Write mode 0, replace, full Bit Mask: the bytes go straight into the enabled planes.
    {"one_plane", 8, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x04, 0xA000, 0x0100, 200},
    {"two_planes", 8, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x0A, 0xA000, 0x1234, 77},
    {"all_planes_upper_window", 8, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x0F, 0xB000, 0x2000, 300},
    {"no_plane", 8, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xA000, 0x0000, 64},
    {"window_end", 8, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x01, 0xB000, 0xFFC0, 200},
    {"memory_end", 2, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x02, 0xA000, 0x7FC0, 200},
    {"past_memory", 2, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x0F, 0xB000, 0x0010, 100},
    {"second_bank_at_the_end", 8, 0x01, 0x00, 0x00, 0x00, 0xFF, 0x08, 0xA000, 0xFF00, 512},
    {"upper_window_past_memory", 8, 0x01, 0x00, 0x00, 0x00, 0xFF, 0x0F, 0xB000, 0x0000, 64},
    // Thirty-two bytes at a time, then sixteen, then the seven left before the end of memory.
    {"wide_then_narrow_at_memory_end", 2, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x09, 0xA000, 0x7FA9, 200},
    // Every other setting: the latches, rotation, functions and set/reset take part.
    {"partial_bit_mask", 8, 0x00, 0x00, 0x00, 0x00, 0x3C, 0x0F, 0xA000, 0x0400, 90},
    {"rotated", 8, 0x00, 0x00, 0x03, 0x00, 0xFF, 0x0F, 0xA000, 0x0400, 90},
    {"exclusive_or", 8, 0x00, 0x00, 0x18, 0x00, 0xFF, 0x0F, 0xA000, 0x0400, 90},
    {"and_function", 8, 0x00, 0x00, 0x08, 0x00, 0xFF, 0x07, 0xA000, 0x0400, 90},
    {"set_reset", 8, 0x00, 0x00, 0x00, 0x05, 0xFF, 0x0F, 0xA000, 0x0400, 90},
    {"write_mode_1", 8, 0x00, 0x01, 0x00, 0x00, 0xFF, 0x0F, 0xA000, 0x0400, 90},
    {"write_mode_2", 8, 0x00, 0x02, 0x00, 0x00, 0xFF, 0x0F, 0xA000, 0x0400, 90},
    {"write_mode_2_bit_mask", 8, 0x00, 0x02, 0x00, 0x00, 0x81, 0x0F, 0xB000, 0xFFF0, 90},
    {"write_mode_3", 8, 0x00, 0x03, 0x00, 0x00, 0xFF, 0x0F, 0xA000, 0x0400, 90},
};

// Display memory with every word different, and the latches loaded from a word of it.
void prepare_planes(const BlockCase& c)
{
    reset_adapter(CHIP_TSENG, c.banks, BIOS_VGA);
    set_video_mode(0x0012);
    DisplayWords& words = adapter.memory.words;
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = uint32_t(i) * 2654435761u;
    mem_read(0xA000, 0x0033);
    port_out(0x3CD, c.tseng_segment);
    write_indexed(0x3CE, 0x05, c.graphics_mode);
    write_indexed(0x3CE, 0x03, c.rotate);
    write_indexed(0x3CE, 0x00, 0x0A); // set/reset colour
    write_indexed(0x3CE, 0x01, c.enable_set_reset);
    write_indexed(0x3C4, 0x02, c.map_mask);
    write_indexed(0x3CE, 0x08, c.bit_mask); // the index stays on the Bit Mask
}

std::vector<uint8_t> block_bytes(uint32_t count)
{
    std::vector<uint8_t> bytes(count);
    for (uint32_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(i * 37 + 11);
    return bytes;
}

class BlockWrite : public testing::TestWithParam<BlockCase> {};

TEST_P(BlockWrite, StoresWhatTheBytesOneAtATimeStore)
{
    const BlockCase& c = GetParam();
    const std::vector<uint8_t> bytes = block_bytes(c.count);
    // One at a time, as far as the window reaches.
    prepare_planes(c);
    uint32_t inside = std::min<uint32_t>(c.count, 0x10000 - c.offset);
    for (uint32_t i = 0; i < inside; ++i)
        mem_write(c.segment, uint16_t(c.offset + i), bytes[i]);
    const DisplayWords expected = adapter.memory.words;
    const uint32_t expected_latch = pixel_path.latch;

    prepare_planes(c);
    uint64_t before = screen_generation();
    mem_write_block(c.segment, c.offset, bytes.data(), c.count);
    EXPECT_NE(screen_generation(), before);
    EXPECT_EQ(pixel_path.latch, expected_latch);
    ASSERT_EQ(adapter.memory.words.size(), expected.size());
    size_t differ = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        if (adapter.memory.words[i] != expected[i] && differ++ == 0)
            ADD_FAILURE() << "first differing word " << i;
    EXPECT_EQ(differ, 0u);
}

INSTANTIATE_TEST_SUITE_P(Settings, BlockWrite, testing::ValuesIn(BLOCK_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
