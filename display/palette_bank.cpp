#include "display/palette_bank.h"

#include "base/mode_config.h"
#include "base/picture_state.h"
#include "platform/pc.h"

constexpr uint16_t SEQUENCER_INDEX = 0x3C4;
constexpr uint16_t SEQUENCER_DATA = 0x3C5;
constexpr uint16_t GRAPHICS_INDEX = 0x3CE;
constexpr uint16_t ATTRIBUTE_ADDRESS = 0x3C0;
constexpr uint16_t INPUT_STATUS_1 = 0x3DA;
constexpr uint16_t MISC_OUTPUT_READ = 0x3CC;
constexpr uint16_t MISC_OUTPUT_WRITE = 0x3C2;
constexpr uint16_t TSENG_SEGMENT_SELECT = 0x3CD;

constexpr int DAC_REGISTERS = 256;
constexpr int EGA_PALETTE_REGISTERS = 16;
constexpr uint32_t WINDOW_BYTES = 65536;

void load_palette()
{
    if (picture.dac_256 || picture.dac_16) {
        // The DAC takes 6-bit components: the top six bits of each 8-bit one.
        uint8_t table[PALETTE_BYTES];
        for (int i = 0; i < PALETTE_BYTES; ++i)
            table[i] = picture.palette[i] >> 2;
        Regs r{};
        r.ax = 0x1012; // set a block of DAC registers
        r.bx = 0;
        r.cx = DAC_REGISTERS;
        r.data = table;
        int10(r);
        return;
    }
    for (int i = 0; i < EGA_PALETTE_REGISTERS; ++i) {
        Regs r{};
        r.ax = 0x1000; // set one palette register: BL the register, BH its colour
        r.bx = make_word(picture.ega_palette[i], uint8_t(i));
        int10(r);
    }
}

// Reading 3DAh puts the attribute controller back to expecting an index. Index 12h is the Color
// Plane Enable register; written with the Palette Address Source bit (20h) clear, the controller
// stops fetching palette data and the screen goes blank.
void blank_display()
{
    port_in(INPUT_STATUS_1);
    port_out(ATTRIBUTE_ADDRESS, 0x12);
    port_out(ATTRIBUTE_ADDRESS, 0x00); // no colour plane enabled
}

void unblank_display()
{
    port_in(INPUT_STATUS_1);
    port_out(ATTRIBUTE_ADDRESS, 0x12);
    port_out(ATTRIBUTE_ADDRESS, 0x0F); // all four colour planes take part
    port_out(ATTRIBUTE_ADDRESS, 0x20); // Palette Address Source set: normal display
}

// Paradise PR5 (3CEh index 0Fh) unlocks the extended registers when it holds 05h; PR0A (index
// 09h) is the offset of window A in 4 KB units, so bank b is b x 16.
static void write_paradise_bank(uint8_t bank)
{
    port_out16(GRAPHICS_INDEX, make_word(0x05, 0x0F));
    port_out16(GRAPHICS_INDEX, make_word(uint8_t(bank << 4), 0x09));
}

// Video7 spreads the bank number over three registers: bit 0 in sequencer F9h, bits 2-3 in both
// halves of the low nibble of sequencer F6h (read and write bank), bit 1 in bit 5 of the
// Miscellaneous Output register. Sequencer index 06h := EAh enables the extended registers.
static void write_video7_bank(uint8_t bank)
{
    uint8_t v = bank & 0x0F;
    port_out16(SEQUENCER_INDEX, make_word(0xEA, 0x06));
    port_out16(SEQUENCER_INDEX, make_word(v & 0x01, 0xF9));
    uint8_t high_bits = v & 0x0C;
    port_out(SEQUENCER_INDEX, 0xF6);
    uint8_t f6 = port_in(SEQUENCER_DATA);
    port_out(SEQUENCER_DATA, uint8_t((f6 & 0xF0) | high_bits | (high_bits >> 2)));
    uint8_t misc = port_in(MISC_OUTPUT_READ);
    port_out(MISC_OUTPUT_WRITE, uint8_t((misc & ~0x20) | ((v & 0x02) << 4)));
}

void write_bank_registers(uint8_t bank)
{
    switch (chip_set) {
    case CHIP_TSENG:
        // Tseng 3CDh: write segment in bits 0-2, read segment in bits 3-5, bit 6 for 64 KB
        // segments. The Paradise writes follow: a Tseng card ignores them.
        port_out(TSENG_SEGMENT_SELECT, uint8_t(bank | (bank << 3) | 0x40));
        write_paradise_bank(bank);
        break;
    case CHIP_PARADISE: write_paradise_bank(bank); break;
    case CHIP_VIDEO7: write_video7_bank(bank); break;
    }
}

void select_bank()
{
    // A planar mode whose shown part of each plane fits in one window never changes bank.
    uint32_t plane_bytes = uint32_t(picture.fit_width / 8) * picture.fit_height;
    if (use_vga_modes || plane_bytes >= WINDOW_BYTES)
        write_bank_registers(current_bank);
    enable_interrupts();
}

void next_bank()
{
    ++current_bank;
    select_bank();
}
