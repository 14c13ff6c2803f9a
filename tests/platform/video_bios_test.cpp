// The video BIOS: mode sets from the configuration block's entries and the standard list,
// the adapter queries per BIOS kind, the cursor, characters in text and graphics modes, and
// the palette services.
#include <gtest/gtest.h>

#include <vector>

#include "platform/adapter.h"
#include "platform/display_output.h"
#include "platform/pc.h"
#include "tests/support/adapter_ports.h"
#include "tests/support/interrupt_calls.h"

namespace {
// Calls the emulated video BIOS as a DOS program would, through bios_call with AX, BX, CX and DX
// in that order, and checks the effect in returned registers, adapter state, display memory or a
// rendered picture. The adapter and the configuration block are global, so tests reset the adapter
// first, and those that install a block remove it afterwards. Within a test the order matters: a
// mode set resets registers and normally clears memory, so drawing follows it and render_screen
// comes last. Tables of cases cover modes, BIOS kinds and ways of writing memory.
constexpr uint16_t A000 = 0xA000;

// A glyph row is one byte, a bit for each of its eight pixels, so the bit count is the number of
// pixels that a correct drawing must light. The full block at height 14 gives 8 * 14 = 112.
int glyph_pixels(uint8_t ch, uint8_t height)
{
    const uint8_t* rows = glyph(ch, height);
    int count = 0;
    for (int line = 0; line < height; ++line)
        count += __builtin_popcount(rows[line]);
    return count;
}

// Counts within x0 to x0 + w - 1 and y0 to y0 + h - 1. The rectangle isn't clipped, so callers
// keep it inside the image.
int pixels_of_colour(const ScreenImage& image, int x0, int y0, int w, int h, uint32_t rgb)
{
    int count = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            count += pixel_at(image, x, y) == rgb;
    return count;
}

class VideoBios : public testing::Test {
  protected:
    void SetUp() override { reset_adapter(CHIP_TSENG, 8, BIOS_VGA); }
    // Runs even when an ASSERT ends the test early, so a block installed by one test can't decide
    // the mode sets of the next.
    void TearDown() override { set_mode_block(nullptr); }
};

// The line length follows from the memory kind: a packed pixel takes a byte, so 640 pixels are 640
// bytes, while a planar byte holds eight pixels in each plane, so 800 pixels are 100 bytes.
struct EntryCase {
    TestModeEntry entry;
    MemoryKind kind;
    uint16_t bytes_per_line;
};
const EntryCase ENTRY_CASES[] = {
    {{true, 0x002E, 0, 0, 0, 640, 480, 256}, MEMORY_PACKED, 640},
    {{true, 0x0030, 0, 0, 0, 800, 600, 256}, MEMORY_PACKED, 800},
    {{false, 0x0029, 0, 0, 0, 800, 600, 16}, MEMORY_PLANAR, 100},
    {{false, 0x0037, 0, 0, 0, 1024, 768, 16}, MEMORY_PLANAR, 128},
    {{false, 0x4F02, 0x0102, 0, 0, 800, 600, 16}, MEMORY_PLANAR, 100},
    {{true, 0x0070, 0x0005, 0x0001, 0x0002, 640, 400, 256}, MEMORY_PACKED, 640},
};

class EntryMode : public testing::TestWithParam<EntryCase> {
  protected:
    void TearDown() override { set_mode_block(nullptr); }
};

// The call loads the four registers from the entry itself, so a match on them must lead to the
// entry's size and colours.
TEST_P(EntryMode, RegistersOfAnEntrySetItsSizeAndColours)
{
    const EntryCase& c = GetParam();
    reset_adapter(CHIP_TSENG, 8, BIOS_VGA);
    ModeStructures block = make_mode_block({c.entry});
    set_mode_block(&block);
    bios_call(c.entry.ax, c.entry.bx, c.entry.cx, c.entry.dx);
    EXPECT_FALSE(text_mode_active());
    EXPECT_EQ(adapter.mode.kind, c.kind);
    EXPECT_EQ(adapter.mode.bytes_per_line, c.bytes_per_line);
    // The first pixel of scan line 1 lies one line's bytes in.
    mem_write(A000, c.bytes_per_line, c.kind == MEMORY_PACKED ? 0x0F : 0x80);
    ScreenImage image;
    render_screen(image);
    ASSERT_EQ(image.width, c.entry.width);
    ASSERT_EQ(image.height, c.entry.height);
    EXPECT_NE(pixel_at(image, 0, 1), 0u);
    EXPECT_EQ(pixel_at(image, 0, 0), 0u);
}
INSTANTIATE_TEST_SUITE_P(Entries, EntryMode, testing::ValuesIn(ENTRY_CASES));

// The first entry has the right AX but width 0, the second needs BX = 1. After each refused call
// the text mode from the reset must still be active, and the last call shows that the second entry
// does work once BX agrees.
TEST_F(VideoBios, EntryWithoutWidthOrOtherRegistersDoNotMatch)
{
    ModeStructures block = make_mode_block(
        {{true, 0x002E, 0, 0, 0, 0, 480, 256}, {true, 0x0070, 1, 0, 0, 640, 480, 256}});
    set_mode_block(&block);
    bios_call(0x002E);
    EXPECT_TRUE(text_mode_active());
    bios_call(0x0070, 2);
    EXPECT_TRUE(text_mode_active());
    bios_call(0x0070, 1);
    EXPECT_FALSE(text_mode_active());
}

TEST_F(VideoBios, StandardModes)
{
    struct Expect {
        uint8_t mode;
        int width, height;
        MemoryKind kind;
    };
    const Expect modes[] = {{0x0D, 320, 200, MEMORY_PLANAR}, {0x0E, 640, 200, MEMORY_PLANAR},
                            {0x10, 640, 350, MEMORY_PLANAR}, {0x12, 640, 480, MEMORY_PLANAR},
                            {0x13, 320, 200, MEMORY_PACKED}, {0x03, 640, 400, MEMORY_TEXT}};
    // Text mode comes last and counts in pixels too: 80 x 25 characters of 8 x 16 make 640 x 400.
    // Function 0Fh returns the current mode in AL.
    for (const Expect& e : modes) {
        SCOPED_TRACE(int(e.mode));
        bios_call(e.mode);
        ScreenImage image;
        render_screen(image);
        EXPECT_EQ(image.width, e.width);
        EXPECT_EQ(image.height, e.height);
        EXPECT_EQ(adapter.mode.kind, e.kind);
        EXPECT_EQ(low_byte(bios_call(0x0F00).ax), e.mode);
    }
    bios_call(0x0013);
    bios_call(0x0055); // not a mode this BIOS has: nothing changes
    EXPECT_EQ(adapter.mode.kind, MEMORY_PACKED);
}

TEST_F(VideoBios, ModeSetResetsRegistersAndClearsUnlessAskedNotTo)
{
    bios_call(0x0012);
    // Written while the registers still have their mode 12h defaults; after the next lines the
    // same call would store something else.
    mem_write(A000, 7, 0x81);
    // Write mode, Bit Mask, Map Mask, start address and bank are all moved off their defaults, so
    // each one that a mode set failed to restore would spoil a check below.
    write_indexed(0x3CE, 0x05, 0x02);
    write_indexed(0x3CE, 0x08, 0x0F);
    write_indexed(0x3C4, 0x02, 0x01);
    write_indexed(0x3D4, 0x0C, 0x12);
    port_out(0x3CD, 0x5B);
    // Bit 7 of the mode number asks for memory to be kept: 92h is 80h + 12h. The registers are
    // reset all the same.
    bios_call(0x0092); // mode 12h, display memory kept
    write_indexed(0x3CE, 0x04, 3);
    EXPECT_EQ(mem_read(A000, 7), 0x81);
    bios_call(0x0012);
    EXPECT_EQ(mem_read(A000, 7), 0x00);
    // This byte reaches the four planes unchanged if the mode set restored the write mode, Bit
    // Mask and Map Mask. With the old Map Mask of 1, planes 1 to 3 would read back 0.
    mem_write(A000, 7, 0x3C); // write mode 0, Bit Mask FFh, all planes
    for (uint8_t plane = 0; plane < 4; ++plane) {
        write_indexed(0x3CE, 0x04, plane);
        EXPECT_EQ(mem_read(A000, 7), 0x3C);
    }
    EXPECT_EQ(crtc_start_address(), 0u);
    EXPECT_EQ(adapter.windows.write_base, 0u);
}

// A mode set skips clearing memory that nothing has written since the last clear; every way of
// writing display memory must count as a write, or a mode set after it would leave it standing.
struct WritePath {
    const char* name;
    uint16_t mode;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*write)(); // leaves a nonzero byte at offset 7 of A000h
};
// A new way of writing display memory needs a row here. Blocks and fills start at offset 6 with
// two bytes, so offset 7 is their last byte and a range cut short by one fails. In mode 13h the
// full block DBh at the home position covers bytes 0 to 7 of the first line.
const WritePath WRITE_PATHS[] = {
    {"planar_byte", 0x12, [] { mem_write(A000, 7, 0xFF); }},
    {"planar_byte_write_mode_2", 0x12,
     [] {
         write_indexed(0x3CE, 0x05, 0x02);
         mem_write(A000, 7, 0x0F);
     }},
    {"planar_block", 0x12,
     [] {
         const uint8_t bytes[] = {0xFF, 0xFF};
         mem_write_block(A000, 6, bytes, 2);
     }},
    {"planar_fill", 0x12, [] { mem_fill(A000, 6, 0xFF, 2); }},
    {"packed_byte", 0x13, [] { mem_write(A000, 7, 0x2A); }},
    {"packed_block", 0x13,
     [] {
         const uint8_t bytes[] = {0x2A, 0x2A};
         mem_write_block(A000, 6, bytes, 2);
     }},
    {"packed_fill", 0x13, [] { mem_fill(A000, 6, 0x2A, 2); }},
    {"bios_character_planar", 0x12,
     [] {
         bios_call(0x0200, 0, 0, 0x0007); // the eighth column: byte 7 of the first scan line
         bios_call(0x0ADB, 0x000F, 1);
     }},
    {"bios_character_packed", 0x13, [] { bios_call(0x0ADB, 0x000F, 1); }},
};

// The byte at offset 7 of A000h in every plane (planar) or the byte itself (packed), ORed.
uint8_t byte_seven(uint16_t mode)
{
    if (mode == 0x13)
        return mem_read(A000, 7);
    // A byte left standing in a single plane is enough to make the result nonzero. The loop leaves
    // plane 3 selected for reading.
    uint8_t all = 0;
    for (uint8_t plane = 0; plane < 4; ++plane) {
        write_indexed(0x3CE, 0x04, plane);
        all |= mem_read(A000, 7);
    }
    return all;
}

class ModeSetAfterWrite : public testing::TestWithParam<WritePath> {
    void SetUp() override { reset_adapter(CHIP_TSENG, 8, BIOS_VGA); }
};

TEST_P(ModeSetAfterWrite, ClearsWhatThePathWrote)
{
    const WritePath& path = GetParam();
    bios_call(path.mode);
    bios_call(path.mode); // nothing written since the first: its clear is skipped
    path.write();
    // Without this check a path that wrote nothing would pass the test for zero below.
    ASSERT_NE(byte_seven(path.mode), 0);
    bios_call(path.mode);
    EXPECT_EQ(byte_seven(path.mode), 0);
    // The same write again, now with a text mode in between: that mode set must not lose track of
    // the memory still to be cleared.
    path.write();
    bios_call(0x0003);
    bios_call(path.mode);
    EXPECT_EQ(byte_seven(path.mode), 0);
}

// A text mode's clear of the planes, which text never shows, is done by the next graphics
// mode even when that one is set without clearing; a text mode set without clearing keeps them.
TEST_F(VideoBios, TextModeClearReachesTheNextGraphicsMode)
{
    bios_call(0x0013);
    mem_write(A000, 7, 0x2A);
    // Mode 3 is set with clearing, so 93h, which asks to keep memory, must still find it zero.
    bios_call(0x0003);
    bios_call(0x0093);
    EXPECT_EQ(mem_read(A000, 7), 0);
    mem_write(A000, 7, 0x2A);
    // Now neither mode set asks for a clear, 83h being mode 3 with bit 7 set, so the byte has to
    // survive both.
    bios_call(0x0083);
    bios_call(0x0093);
    EXPECT_EQ(mem_read(A000, 7), 0x2A);
}

INSTANTIATE_TEST_SUITE_P(Paths, ModeSetAfterWrite, testing::ValuesIn(WRITE_PATHS),
                         [](const auto& info) { return std::string(info.param.name); });

struct QueryCase {
    AdapterBios bios;
    bool answers_1b;
    bool answers_12;
};
// The EGA kind lies in between: it knows function 12h but not 1Bh, which came with the VGA.
// Without a video BIOS neither is answered.
const QueryCase QUERY_CASES[] = {
    {BIOS_VGA, true, true}, {BIOS_EGA, false, true}, {BIOS_NONE, false, false}};

class AdapterQueries : public testing::TestWithParam<QueryCase> {};

TEST_P(AdapterQueries, AnswerAsTheBiosKindDoes)
{
    const QueryCase& c = GetParam();
    reset_adapter(CHIP_TSENG, 8, c.bios);
    uint8_t buffer[64] = {};
    Regs r = bios_call(0x1B00, 0, 0, 0, buffer);
    // A BIOS that knows the function returns 1Bh in AL; otherwise the buffer holds nothing to
    // check.
    EXPECT_EQ(low_byte(r.ax) == 0x1B, c.answers_1b);
    if (c.answers_1b) {
        // The buffer starts with a far pointer, offset first and low byte first, to a table of
        // what the BIOS supports. Byte 2 of that table has one bit for each mode from 10h to 13h,
        // so bit 2 is mode 12h.
        uint16_t off = uint16_t(buffer[0] | buffer[1] << 8);
        uint16_t seg = uint16_t(buffer[2] | buffer[3] << 8);
        uint8_t modes_10_13 = mem_read(seg, uint16_t(off + 2));
        EXPECT_TRUE(modes_10_13 & 0x04) << "mode 12h";
        EXPECT_TRUE(modes_10_13 & 0x08) << "mode 13h";
        EXPECT_EQ(buffer[4], 0x03); // the current mode
    }
    // CX goes in as 1234h to serve as a marker: an answer replaces it, while an unanswered call
    // must hand back BX and CX as they were.
    r = bios_call(0x1200, 0x0010, 0x1234);
    if (c.answers_12) {
        EXPECT_EQ(r.bx, 0x0003);
        EXPECT_EQ(r.cx, 0x0000);
    } else {
        EXPECT_EQ(r.bx, 0x0010);
        EXPECT_EQ(r.cx, 0x1234);
    }
}
INSTANTIATE_TEST_SUITE_P(Kinds, AdapterQueries, testing::ValuesIn(QUERY_CASES));

TEST_F(VideoBios, CursorShapeAndPosition)
{
    // DH is the row and DL the column, so 0C22h is row 12, column 34.
    bios_call(0x0200, 0, 0, 0x0C22);
    bios_call(0x0100, 0, 0x2607); // bit 5 of the start line hides it
    Regs r = bios_call(0x0300);
    EXPECT_EQ(r.dx, 0x0C22);
    EXPECT_EQ(r.cx, 0x2607);
    // The start line is in CH, so its bit 5 is 2000h in CX: 2607h becomes 0607h and the cursor is
    // visible again.
    bios_call(0x0100, 0, uint16_t(r.cx & ~0x2000));
    EXPECT_EQ(bios_call(0x0300).cx, 0x0607);
    bios_call(0x0003);
    EXPECT_EQ(bios_call(0x0300).dx, 0x0000);
}

TEST_F(VideoBios, TextCharactersWithAndWithoutAttributes)
{
    bios_call(0x0200, 0, 0, 0x0101); // row 1, column 1
    bios_call(0x0941, 0x001E, 3);    // 'A' in yellow on blue, three cells
    const uint8_t* text = text_buffer();
    // Row 1, column 1 is cell 1 * 80 + 1 = 81, two bytes a cell. Cell 84 must keep attribute 07h,
    // which shows that the count of three was respected.
    for (int cell = 81; cell < 84; ++cell) {
        EXPECT_EQ(text[cell * 2], 'A');
        EXPECT_EQ(text[cell * 2 + 1], 0x1E);
    }
    EXPECT_EQ(text[84 * 2 + 1], 0x07);
    EXPECT_EQ(bios_call(0x0300).dx, 0x0101); // the cursor does not move
    // BL asks for attribute 04h here, which function 0Ah must ignore in text mode.
    bios_call(0x0A42, 0x0004, 1);
    EXPECT_EQ(text[81 * 2], 'B');
    EXPECT_EQ(text[81 * 2 + 1], 0x1E); // 0Ah keeps the attribute
    // Function 08h returns the attribute in AH and the character in AL.
    EXPECT_EQ(bios_call(0x0800).ax, 0x1E42);
}

TEST_F(VideoBios, ClearingTheWholeScreenStaysInTheBuffer)
{
    bios_call(0x0920, 0x0006, 2000);
    for (int cell = 0; cell < 2000; ++cell)
        ASSERT_EQ(text_buffer()[cell * 2 + 1], 0x06) << cell;
    // From row 24, cell 1920, a count of 65535 goes far beyond the 16384 cells of the buffer. The
    // last cell must be filled and nothing after it touched.
    bios_call(0x0200, 0, 0, 0x1800);
    bios_call(0x0958, 0x0006, 0xFFFF); // runs to the end of the 32 KB buffer and stops
    EXPECT_EQ(text_buffer()[TEXT_BUFFER_SIZE - 2], 'X');
}

// The text buffer and graphics memory are separate: a character drawn in mode 12h leaves the
// stored 'E' alone, and a return to text with 83h finds it again. Plain mode 3 fills the buffer
// with blanks of attribute 07h.
TEST_F(VideoBios, TextBufferIsKeptWhileAGraphicsModeIsShown)
{
    bios_call(0x0945, 0x0004, 1);
    bios_call(0x0012);
    bios_call(0x0A41, 0x000F, 1); // drawn on the graphics screen, not into the text buffer
    EXPECT_EQ(text_buffer()[0], 'E');
    EXPECT_EQ(text_buffer()[1], 0x04);
    bios_call(0x0083); // mode 3 without clearing
    EXPECT_EQ(text_buffer()[0], 'E');
    bios_call(0x0003);
    EXPECT_EQ(text_buffer()[0], ' ');
    EXPECT_EQ(text_buffer()[1], 0x07);
}

struct GlyphCase {
    uint16_t mode;
    uint8_t char_height;
};
// The character height depends on the mode: 350 lines use 14-line glyphs, 480 lines use 16 and the
// 200-line modes use 8.
const GlyphCase GLYPH_CASES[] = {{0x0D, 8}, {0x10, 14}, {0x12, 16}, {0x13, 8}};

class GraphicsCharacters : public testing::TestWithParam<GlyphCase> {};

TEST_P(GraphicsCharacters, GlyphIsDrawnInTheColourAtTheCursorCell)
{
    const GlyphCase& c = GetParam();
    reset_adapter(CHIP_TSENG, 8, BIOS_VGA);
    bios_call(c.mode);
    // Column 3 begins at pixel 3 * 8 = 24, and row 2 at twice the character height, 32 in mode
    // 12h.
    bios_call(0x0200, 0, 0, 0x0203); // row 2, column 3
    bios_call(0x0A41, 0x000E, 2);    // two 'A's in colour 14
    ScreenImage image;
    render_screen(image);
    int top = 2 * c.char_height;
    int expected = glyph_pixels('A', c.char_height);
    ASSERT_GT(expected, 0);
    EXPECT_EQ(pixels_of_colour(image, 24, top, 8, c.char_height, ega_rgb(14)), expected);
    EXPECT_EQ(pixels_of_colour(image, 32, top, 8, c.char_height, ega_rgb(14)), expected);
    // The cell after the second 'A' must stay empty, so the repeat count isn't exceeded.
    EXPECT_EQ(pixels_of_colour(image, 40, top, 8, c.char_height, ega_rgb(14)), 0);
    // A graphics screen holds pixels and no character codes, so this BIOS answers a read with
    // zero.
    EXPECT_EQ(bios_call(0x0800).ax, 0x0000);
}
INSTANTIATE_TEST_SUITE_P(Modes, GraphicsCharacters, testing::ValuesIn(GLYPH_CASES));

TEST_F(VideoBios, BitSevenOfTheColourXorsInPlanarModes)
{
    bios_call(0x0012);
    bios_call(0x0A41, 0x0007, 1);
    // 87h is colour 7 with the XOR bit. Since 7 XOR 7 is 0, the lit pixels return to the
    // background and all 8 * 16 = 128 are colour 0.
    bios_call(0x0A41, 0x0087, 1); // the same glyph XORed away
    ScreenImage image;
    render_screen(image);
    EXPECT_EQ(pixels_of_colour(image, 0, 0, 8, 16, ega_rgb(0)), 8 * 16);
}

TEST_F(VideoBios, PaletteRegisterAndDacBlock)
{
    bios_call(0x0012);
    mem_write(A000, 0, 0x80);  // pixel 0 has colour 15
    // The register number is in BL and its value in BH. Colour 15 now goes through palette
    // register 15 to DAC register 2Ah, so the picture depends on both steps.
    bios_call(0x1000, 0x2A0F); // palette register 15 := 2Ah
    std::vector<uint8_t> rgb(3 * 2, 0);
    rgb[0] = 63; // DAC 2Ah := (63, 0, 16)
    rgb[2] = 16;
    rgb[3] = 1; // DAC 2Bh := (1, 2, 3)
    rgb[4] = 2;
    rgb[5] = 3;
    bios_call(0x1012, 0x002A, 2, 0, rgb.data());
    ScreenImage image;
    render_screen(image);
    // Six-bit levels are widened by repeating their top bits: 63 becomes FFh, and 16 becomes 16 *
    // 4 + 1 = 65, or 41h.
    EXPECT_EQ(pixel_at(image, 0, 0), 0xFF0041u);
    EXPECT_EQ(adapter.dac.rgb[0x2B][2], 3);
    EXPECT_TRUE(adapter.attr.palette_source);

    std::vector<uint8_t> many(3 * 256, 5);
    // From FEh just two of the 256 triples fit. The others must be dropped and not wrap round to
    // register 0, which stays black.
    bios_call(0x1012, 0x00FE, 256, 0, many.data()); // cut at the last register
    EXPECT_EQ(adapter.dac.rgb[0xFF][0], 5);
    EXPECT_EQ(adapter.dac.rgb[0x00][0], 0);
}

TEST_F(VideoBios, ModeSetLoadsTheEgaColoursAndPaletteRegisters)
{
    bios_call(0x0012);
    for (int i = 0; i < 64; ++i) {
        uint32_t shown = uint32_t(adapter.dac.rgb[i][0]) << 16 |
                         uint32_t(adapter.dac.rgb[i][1]) << 8 | adapter.dac.rgb[i][2];
        uint32_t levels = ega_rgb(uint8_t(i));
        // The DAC holds six bits a channel and ega_rgb gives eight, so each channel loses its two
        // low bits: AAh becomes 42, 55h becomes 21 and FFh becomes 63.
        uint32_t expected = ((levels >> 16 & 0xFF) >> 2) << 16 | ((levels >> 8 & 0xFF) >> 2) << 8 |
                            ((levels & 0xFF) >> 2);
        ASSERT_EQ(shown, expected) << i;
    }
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(adapter.attr.regs[i], i);
    bios_call(0x0003);
    // Text mode doesn't map its colours one to one as mode 12h does: colour 6 goes to 14h, which
    // is brown, and the bright colours start at 38h.
    EXPECT_EQ(adapter.attr.regs[6], 0x14);
    EXPECT_EQ(adapter.attr.regs[8], 0x38);
}

TEST_F(VideoBios, TeletypeWritesWrapsAndScrolls)
{
    bios_call(0x0200, 0, 0, 0x184F); // row 24, column 79
    bios_call(0x0E5A);
    // 'Z' is written at byte (24 * 80 + 79) * 2 = 3998. Filling the last cell wraps the cursor,
    // which scrolls the screen by one row of 160 bytes and leaves 'Z' at 3838, the end of row 23.
    EXPECT_EQ(text_buffer()[(24 * 80 + 79) * 2 - 160], 'Z'); // scrolled up one row
    EXPECT_EQ(bios_call(0x0300).dx, 0x1800);
    // A carriage return at column 0 changes nothing, and a line feed on the bottom row scrolls
    // instead of moving the cursor, so it stays at row 24, column 0.
    bios_call(0x0E0D);
    bios_call(0x0E0A);
    EXPECT_EQ(bios_call(0x0300).dx, 0x1800);
}

// The codes below 20h stand for their pictures, not for control characters, and 00h maps to a
// space, so a result can go to a terminal as it is.
TEST(Fonts, CodePage437Mapping)
{
    EXPECT_EQ(cp437_to_unicode(0x00), 0x0020u);
    EXPECT_EQ(cp437_to_unicode(0x01), 0x263Au);
    EXPECT_EQ(cp437_to_unicode('A'), uint32_t('A'));
    EXPECT_EQ(cp437_to_unicode(0x7F), 0x2302u);
    EXPECT_EQ(cp437_to_unicode(0x82), 0x00E9u);
    EXPECT_EQ(cp437_to_unicode(0xC4), 0x2500u);
    EXPECT_EQ(cp437_to_unicode(0xDB), 0x2588u);
    EXPECT_EQ(cp437_to_unicode(0xE1), 0x00DFu);
    EXPECT_EQ(cp437_to_unicode(0xFF), 0x00A0u);
}

TEST(Fonts, GlyphsSitAtTheirCodePage437Places)
{
    for (uint8_t height : {8, 14, 16}) {
        SCOPED_TRACE(int(height));
        EXPECT_EQ(glyph_pixels(' ', height), 0);
        EXPECT_EQ(glyph_pixels(0x00, height), 0);
        EXPECT_GT(glyph_pixels('A', height), 0);
        EXPECT_EQ(glyph_pixels(0xDB, height), 8 * height); // full block
        const uint8_t* line = glyph(0xC4, height);         // a horizontal line
        int full_rows = 0;
        // A horizontal line must fill a whole row from edge to edge, or neighbouring line
        // characters would show gaps. Its thickness is left open.
        for (int row = 0; row < height; ++row)
            full_rows += line[row] == 0xFF;
        EXPECT_GE(full_rows, 1);
    }
}
} // namespace
