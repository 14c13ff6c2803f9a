// The picture the monitor would show: display memory from the CRTC start address, through
// Color Plane Enable, the palette registers and the DAC, at the mode's own resolution.
#include "platform/adapter.h"
#include "platform/display_output.h"

namespace {
constexpr uint8_t COLOUR_PLANE_ENABLE = 0x12;
constexpr int TEXT_CHAR_WIDTH = 8;
constexpr int TEXT_CHAR_HEIGHT = 16;

// A 6-bit DAC value shown as 8 bits.
uint32_t dac_colour(uint8_t entry)
{
    // The PEL mask is applied to the entry number before the lookup, so with a mask of 0x0F entry
    // 0x1F shows the colour of entry 0x0F.
    const uint8_t* rgb = adapter.dac.rgb[entry & adapter.dac.pel_mask];
    uint32_t colour = 0;
    // Repeating the top two bits at the bottom makes full scale reach full scale: 63 gives 252 | 3
    // = 255, and 32 gives 128 | 2 = 130. The first component ends up in bits 16-23.
    for (int c = 0; c < 3; ++c)
        colour = colour << 8 | uint32_t(rgb[c] << 2 | rgb[c] >> 4);
    return colour;
}

// The colours of the 16 pixel values: plane enable, palette register, DAC.
void attribute_colours(uint32_t colours[PALETTE_REGISTERS])
{
    const AttributeController& attr = adapter.attr;
    uint8_t enabled = attr.regs[COLOUR_PLANE_ENABLE];
    // A disabled plane drops out of the pixel value before the palette register is chosen: with
    // 0x07 enabled, pixel value 9 takes register 1.
    for (int v = 0; v < PALETTE_REGISTERS; ++v)
        colours[v] = dac_colour(attr.regs[v & enabled]);
}

// The loops follow the fixed text grid, not the image size, so the text mode's geometry must cover
// TEXT_COLUMNS by TEXT_ROWS cells of 8 by 16 pixels.
void render_text(ScreenImage& image)
{
    uint32_t colours[PALETTE_REGISTERS];
    attribute_colours(colours);
    const uint8_t* text = adapter.memory.text;
    uint32_t start = crtc_start_address() * 2; // the text start address counts cells
    for (int row = 0; row < TEXT_ROWS; ++row) {
        for (int column = 0; column < TEXT_COLUMNS; ++column) {
            uint32_t cell = start + uint32_t(row * TEXT_COLUMNS + column) * 2;
            // Testing cell + 1 covers both bytes of the cell. Cells past the buffer's end do not
            // wrap; they draw as character 0 with attribute 0.
            uint8_t ch = cell + 1 < TEXT_BUFFER_SIZE ? text[cell] : 0;
            uint8_t attribute = cell + 1 < TEXT_BUFFER_SIZE ? text[cell + 1] : 0;
            uint32_t fg = colours[attribute & 0x0F];
            uint32_t bg = colours[(attribute >> 4) & 0x07]; // bit 7 is blink: not shown
            const uint8_t* rows = glyph(ch, TEXT_CHAR_HEIGHT);
            for (int line = 0; line < TEXT_CHAR_HEIGHT; ++line) {
                uint32_t* out = &image.pixels[size_t(row * TEXT_CHAR_HEIGHT + line) * image.width +
                                              column * TEXT_CHAR_WIDTH];
                for (int bit = 0; bit < TEXT_CHAR_WIDTH; ++bit)
                    out[bit] = (rows[line] & (0x80 >> bit)) ? fg : bg;
            }
        }
    }
}

void render_planar(ScreenImage& image)
{
    uint32_t colours[PALETTE_REGISTERS];
    attribute_colours(colours);
    const DisplayMemory& mem = adapter.memory;
    uint32_t address = crtc_start_address();
    // Each memory word holds one byte from each of the four planes, so it covers eight pixels, and
    // bytes_per_line steps the address in words.
    for (int y = 0; y < image.height; ++y, address += adapter.mode.bytes_per_line) {
        uint32_t* out = &image.pixels[size_t(y) * image.width];
        for (int x = 0; x < image.width; x += 8) {
            uint32_t at = address + uint32_t(x / 8);
            uint32_t word = at < mem.word_count ? mem.words[at] : 0;
            // The second test stops a width that is not a multiple of 8 from spilling into the
            // next row.
            for (int bit = 0; bit < 8 && x + bit < image.width; ++bit) {
                // The shift brings this pixel's plane bits to positions 0, 8, 16 and 24, which are
                // then packed into bits 0-3. For bit 0 of word 0x80000080, bits 0 and 24 are set,
                // giving 1 | 8 = 9.
                uint32_t column = word >> (7 - bit);
                uint8_t value = uint8_t((column & 1) | (column >> 7 & 2) | (column >> 14 & 4) |
                                        (column >> 21 & 8));
                out[x + bit] = colours[value];
            }
        }
    }
}

// 256-colour modes count the start address in 4-byte units.
void render_packed(ScreenImage& image)
{
    // Packed pixels index the DAC directly, without the palette registers or plane enable.
    uint32_t colours[DAC_ENTRIES];
    for (int i = 0; i < DAC_ENTRIES; ++i)
        colours[i] = dac_colour(uint8_t(i));
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(adapter.memory.words.data());
    uint32_t size = adapter.memory.byte_count;
    uint32_t address = crtc_start_address() * 4;
    for (int y = 0; y < image.height; ++y, address += adapter.mode.bytes_per_line) {
        uint32_t* out = &image.pixels[size_t(y) * image.width];
        for (int x = 0; x < image.width; ++x) {
            uint32_t at = address + uint32_t(x);
            out[x] = colours[at < size ? bytes[at] : 0];
        }
    }
}
} // namespace

void render_screen(ScreenImage& image)
{
    const ModeGeometry& mode = adapter.mode;
    image.width = mode.width;
    image.height = mode.height;
    // The renderers index straight into this buffer, so it must have its full size before they
    // run.
    image.pixels.assign(size_t(mode.width) * mode.height, 0);
    if (!adapter.attr.palette_source)
        return; // the attribute controller sends no picture: black
    switch (mode.kind) {
    case MEMORY_TEXT: render_text(image); break;
    case MEMORY_PLANAR: render_planar(image); break;
    case MEMORY_PACKED: render_packed(image); break;
    }
}

uint64_t screen_generation()
{
    // Planar and packed writes advance one counter, mode sets and text changes the other. Compare
    // the sum only for a difference: a block write may add just 1, and reset_adapter rebuilds both
    // counters.
    return adapter.generation + adapter.memory.writes;
}

bool text_mode_active()
{
    return adapter.mode.kind == MEMORY_TEXT;
}

std::string screen_mode_name()
{
    const ModeGeometry& mode = adapter.mode;
    if (mode.kind == MEMORY_TEXT)
        return std::to_string(TEXT_COLUMNS) + "x" + std::to_string(TEXT_ROWS) + " text";
    int colours = mode.kind == MEMORY_PACKED ? 256 : 16;
    return std::to_string(mode.width) + "x" + std::to_string(mode.height) + "x" +
           std::to_string(colours);
}
