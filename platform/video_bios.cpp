// The video BIOS, interrupt 10h: mode sets (the standard VGA modes and any register set that
// a mode entry of the configuration block names), the cursor, characters in text and
// graphics modes, the palette services and the two adapter queries. It programs the adapter
// through the same ports the program uses, without the test log.
#include <algorithm>
#include <cstring>

#include "platform/adapter.h"
#include "platform/display_output.h"
#include "platform/port_log.h"

Adapter adapter;

namespace {
const ModeStructures* mode_block = nullptr;

constexpr uint16_t MIN_BANKS = 1;
constexpr uint16_t MAX_BANKS = 64; // 4 MB, more than any of these boards carried
constexpr int STATE_BUFFER_SIZE = 64;
constexpr uint8_t NO_CLEAR = 0x80;
constexpr uint8_t EGA_COLOURS = 64;

constexpr uint8_t TEXT_PALETTE[PALETTE_REGISTERS] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

struct StandardMode {
    uint8_t number;
    ModeGeometry geometry;
};
const StandardMode STANDARD_MODES[] = {
    {0x03, {MEMORY_TEXT, 0x03, 640, 400, 160, 16}},
    {0x0D, {MEMORY_PLANAR, 0x0D, 320, 200, 40, 8}},
    {0x0E, {MEMORY_PLANAR, 0x0E, 640, 200, 80, 8}},
    {0x10, {MEMORY_PLANAR, 0x10, 640, 350, 80, 14}},
    {0x12, {MEMORY_PLANAR, 0x12, 640, 480, 80, 16}},
    {0x13, {MEMORY_PACKED, 0x13, 320, 200, 320, 8}},
};

uint8_t char_height_for(uint16_t height)
{
    return height <= 200 ? 8 : height <= 350 ? 14 : 16;
}

void attribute_out(uint8_t index, uint8_t value)
{
    bus_in(0x3DA);
    bus_out(0x3C0, index);
    bus_out(0x3C0, value);
    bus_out(0x3C0, 0x20); // Palette Address Source back on: the screen shows again
}

void load_ega_colours()
{
    bus_out(0x3C8, 0);
    for (int i = 0; i < DAC_ENTRIES; ++i) {
        for (int primary_bit = 2; primary_bit >= 0; --primary_bit) {
            int level = 0;
            if (i < EGA_COLOURS)
                level = 2 * ((i >> primary_bit) & 1) + ((i >> (primary_bit + 3)) & 1);
            bus_out(0x3C9, uint8_t(level * 21));
        }
    }
}

// Everything a mode set puts back, in the order the registers are programmed.
void set_mode(const ModeGeometry& geometry, bool clear)
{
    bool text = geometry.kind == MEMORY_TEXT;
    adapter.mode = geometry;
    reset_display_memory(geometry.kind, clear);
    const uint8_t sequencer[][2] = {
        {0x00, 0x03}, {0x02, 0x0F}, {0x04, uint8_t(text ? 0x02 : 0x06)}};
    for (const auto& reg : sequencer) {
        bus_out(0x3C4, reg[0]);
        bus_out(0x3C5, reg[1]);
    }
    const uint8_t graphics[][2] = {{0x00, 0x00}, {0x01, 0x00}, {0x02, 0x00}, {0x03, 0x00},
                                   {0x04, 0x00}, {0x05, 0x00}, {0x07, 0x0F}, {0x08, 0xFF}};
    for (const auto& reg : graphics) {
        bus_out(0x3CE, reg[0]);
        bus_out(0x3CF, reg[1]);
    }
    const uint8_t crtc[][2] = {{0x0C, 0x00}, {0x0D, 0x00}, {0x33, 0x00}};
    for (const auto& reg : crtc) {
        bus_out(0x3D4, reg[0]);
        bus_out(0x3D5, reg[1]);
    }
    reset_bank_registers();
    bus_out(0x3C2, geometry.height >= 480 ? 0xE3 : 0x63);
    for (int i = 0; i < PALETTE_REGISTERS; ++i)
        attribute_out(uint8_t(i), text ? TEXT_PALETTE[i] : uint8_t(i));
    attribute_out(0x10, text ? 0x0C : geometry.kind == MEMORY_PACKED ? 0x41 : 0x01);
    attribute_out(0x11, 0x00);
    attribute_out(0x12, 0x0F);
    attribute_out(0x13, 0x00);
    attribute_out(0x14, 0x00);
    bus_out(0x3C6, 0xFF);
    load_ega_colours();
    BiosState& bios = adapter.bios;
    bios.cursor_row = bios.cursor_column = 0;
    bios.cursor_start = 0x06;
    bios.cursor_end = 0x07;
    if (text && clear)
        clear_text_buffer(0x07);
}

// A register set that a mode entry of the block names. Function 00h matches with its
// no-clear bit taken off; VESA's 4F02h keeps its own no-clear bit in BX bit 15.
bool set_entry_mode(Regs& r)
{
    if (!mode_block)
        return false;
    bool function_00 = high_byte(r.ax) == 0x00;
    bool vesa = r.ax == 0x4F02;
    uint16_t ax = function_00 ? uint16_t(r.ax & ~NO_CLEAR) : r.ax;
    uint16_t bx = vesa ? uint16_t(r.bx & 0x7FFF) : r.bx;
    for (int table = 0; table < 2; ++table) {
        const ModeEntry* entries = table == 0 ? mode_block->vga_modes : mode_block->ega_modes;
        for (int i = 0; i < MODE_TABLE_SIZE; ++i) {
            const ModeEntry& e = entries[i];
            uint16_t width = e.width, height = e.height;
            uint16_t entry_bx = vesa ? uint16_t(e.reg_bx & 0x7FFF) : e.reg_bx;
            if (width == 0 || height == 0 || e.reg_ax != ax || entry_bx != bx || e.reg_cx != r.cx ||
                e.reg_dx != r.dx)
                continue;
            uint16_t colours = e.colors;
            bool packed = colours == 256 || (colours != 16 && table == 0);
            ModeGeometry geometry;
            geometry.kind = packed ? MEMORY_PACKED : MEMORY_PLANAR;
            geometry.number = uint8_t(ax & 0x7F);
            geometry.width = width;
            geometry.height = height;
            geometry.bytes_per_line = packed ? width : uint16_t(width / 8);
            geometry.char_height = char_height_for(height);
            bool clear = function_00 ? !(r.ax & NO_CLEAR) : !(vesa && (r.bx & 0x8000));
            set_mode(geometry, clear);
            if (vesa)
                r.ax = 0x004F;
            return true;
        }
    }
    return false;
}

void set_standard_mode(uint8_t al)
{
    for (const StandardMode& mode : STANDARD_MODES) {
        if (mode.number == (al & ~NO_CLEAR)) {
            set_mode(mode.geometry, !(al & NO_CLEAR));
            return;
        }
    }
    // A mode this BIOS does not have: nothing changes.
}

uint32_t cursor_cell()
{
    return uint32_t(adapter.bios.cursor_row * TEXT_COLUMNS + adapter.bios.cursor_column) * 2;
}

// Text mode: count cells from the cursor, the attribute too when `attribute` is given.
void write_text_cells(uint8_t ch, const uint8_t* attribute, uint16_t count)
{
    uint8_t* text = adapter.memory.text;
    uint32_t cell = cursor_cell();
    for (uint32_t n = 0; n < count && cell + 1 < TEXT_BUFFER_SIZE; ++n, cell += 2) {
        text[cell] = ch;
        if (attribute)
            text[cell + 1] = *attribute;
    }
    ++adapter.generation;
}

// Graphics modes: the glyph in the character cell at the cursor and the cells to its right,
// set pixels in the colour and the others 0. Planar colours are 4 bits and BL bit 7 XORs the
// glyph into the screen; packed modes take BL as the whole colour.
void draw_glyphs(uint8_t ch, uint8_t colour, uint16_t count)
{
    const ModeGeometry& mode = adapter.mode;
    const uint8_t* rows = glyph(ch, mode.char_height);
    uint32_t columns = mode.width / 8u;
    uint32_t top = uint32_t(adapter.bios.cursor_row) * mode.char_height;
    if (top + mode.char_height > mode.height)
        return;
    for (uint32_t n = 0; n < count; ++n) {
        uint32_t column = adapter.bios.cursor_column + n;
        if (column >= columns)
            break;
        for (uint32_t line = 0; line < mode.char_height; ++line) {
            uint32_t y = top + line;
            if (mode.kind == MEMORY_PLANAR) {
                bios_planar_store(y * mode.bytes_per_line + column, rows[line], colour,
                                  (colour & 0x80) != 0);
                continue;
            }
            for (uint32_t bit = 0; bit < 8; ++bit)
                bios_packed_store(y * mode.bytes_per_line + column * 8 + bit,
                                  (rows[line] & (0x80 >> bit)) ? colour : 0, false);
        }
    }
}

void write_characters(Regs& r, bool with_attribute)
{
    uint8_t ch = low_byte(r.ax), bl = low_byte(r.bx);
    if (adapter.mode.kind == MEMORY_TEXT)
        write_text_cells(ch, with_attribute ? &bl : nullptr, r.cx);
    else
        draw_glyphs(ch, bl, r.cx);
}

void scroll_text_up()
{
    uint8_t* text = adapter.memory.text;
    const uint32_t row_bytes = TEXT_COLUMNS * 2;
    std::memmove(text, text + row_bytes, row_bytes * (TEXT_ROWS - 1));
    for (uint32_t i = row_bytes * (TEXT_ROWS - 1); i < row_bytes * TEXT_ROWS; i += 2) {
        text[i] = ' ';
        text[i + 1] = 0x07;
    }
    ++adapter.generation;
}

// Teletype output: bell, backspace, carriage return and line feed act; anything else is
// written at the cursor, which moves on, wraps at the right edge and scrolls at the bottom.
void teletype(uint8_t ch, uint8_t colour)
{
    BiosState& bios = adapter.bios;
    int rows = adapter.mode.kind == MEMORY_TEXT ? TEXT_ROWS
                                                : adapter.mode.height / adapter.mode.char_height;
    int columns = adapter.mode.kind == MEMORY_TEXT ? TEXT_COLUMNS : adapter.mode.width / 8;
    switch (ch) {
    case 0x07: return;
    case 0x08:
        if (bios.cursor_column > 0)
            --bios.cursor_column;
        return;
    case 0x0D: bios.cursor_column = 0; return;
    case 0x0A: break;
    default:
        if (adapter.mode.kind == MEMORY_TEXT)
            write_text_cells(ch, nullptr, 1);
        else
            draw_glyphs(ch, colour, 1);
        if (++bios.cursor_column < columns)
            return;
        bios.cursor_column = 0;
    }
    if (bios.cursor_row + 1 < rows)
        ++bios.cursor_row;
    else if (adapter.mode.kind == MEMORY_TEXT)
        scroll_text_up();
}

void palette_services(Regs& r)
{
    switch (low_byte(r.ax)) {
    case 0x00: attribute_out(low_byte(r.bx) & 0x1F, high_byte(r.bx)); break;
    case 0x01: attribute_out(0x11, high_byte(r.bx)); break;
    case 0x10:
        bus_out(0x3C8, low_byte(r.bx));
        bus_out(0x3C9, high_byte(r.dx));
        bus_out(0x3C9, high_byte(r.cx));
        bus_out(0x3C9, low_byte(r.cx));
        break;
    case 0x12: {
        // Registers past the last one (255) are not written.
        if (!r.data || r.bx >= DAC_ENTRIES)
            break;
        const uint8_t* rgb = static_cast<const uint8_t*>(r.data);
        uint32_t count = r.cx < DAC_ENTRIES - r.bx ? r.cx : DAC_ENTRIES - r.bx;
        bus_out(0x3C8, uint8_t(r.bx));
        for (uint32_t i = 0; i < count * 3; ++i)
            bus_out(0x3C9, rgb[i]);
        break;
    }
    case 0x17: {
        if (!r.data || r.bx >= DAC_ENTRIES)
            break;
        uint8_t* rgb = static_cast<uint8_t*>(r.data);
        uint32_t count = r.cx < DAC_ENTRIES - r.bx ? r.cx : DAC_ENTRIES - r.bx;
        bus_out(0x3C7, uint8_t(r.bx));
        for (uint32_t i = 0; i < count * 3; ++i)
            rgb[i] = bus_in(0x3C9);
        break;
    }
    default: break;
    }
}

void put_word(uint8_t* buffer, int offset, uint16_t value)
{
    buffer[offset] = low_byte(value);
    buffer[offset + 1] = high_byte(value);
}

// Function 1Bh: the 64-byte state buffer, led by the far pointer to the static table.
void functionality_state(Regs& r)
{
    r.ax = make_word(high_byte(r.ax), 0x1B);
    if (!r.data)
        return;
    uint8_t* buffer = static_cast<uint8_t*>(r.data);
    const ModeGeometry& mode = adapter.mode;
    bool text = mode.kind == MEMORY_TEXT;
    std::memset(buffer, 0, STATE_BUFFER_SIZE);
    put_word(buffer, 0x00, STATIC_TABLE_OFFSET);
    put_word(buffer, 0x02, ROM_SEGMENT);
    buffer[0x04] = mode.number;
    put_word(buffer, 0x05, text ? TEXT_COLUMNS : mode.width / 8);
    put_word(buffer, 0x07, text ? 0x1000 : 0x0000);
    buffer[0x0B] = adapter.bios.cursor_column;
    buffer[0x0C] = adapter.bios.cursor_row;
    buffer[0x1B] = adapter.bios.cursor_end;
    buffer[0x1C] = adapter.bios.cursor_start;
    put_word(buffer, 0x1E, 0x3D4);
    buffer[0x22] = uint8_t(text ? TEXT_ROWS : mode.height / mode.char_height);
    put_word(buffer, 0x23, mode.char_height);
    buffer[0x25] = 0x08; // VGA with analogue colour display
    put_word(buffer, 0x27, mode.kind == MEMORY_PACKED ? 256 : 16);
    buffer[0x29] = 1;
    buffer[0x2A] = mode.height <= 200 ? 0 : mode.height <= 350 ? 1 : mode.height <= 400 ? 2 : 3;
    buffer[0x31] = 3; // 256 KB or more
}
} // namespace

void set_mode_block(const ModeStructures* block)
{
    mode_block = block;
}

const ModeStructures* current_mode_block()
{
    return mode_block;
}

void largest_mode(int& width, int& height)
{
    width = 640; // mode 12h, the largest standard mode
    height = 480;
    if (!mode_block)
        return;
    for (const ModeEntry* table : {mode_block->vga_modes, mode_block->ega_modes}) {
        for (int i = 0; i < MODE_TABLE_SIZE; ++i) {
            if (table[i].width == 0 || table[i].height == 0)
                continue;
            width = std::max(width, int(table[i].width));
            height = std::max(height, int(table[i].height));
        }
    }
}

void reset_adapter(ChipSet chip, uint16_t banks, AdapterBios bios)
{
    // Made anew in place: assigning an Adapter{} would build its 34 KB on the stack first.
    adapter.~Adapter();
    new (&adapter) Adapter{};
    adapter.chip = chip;
    adapter.banks = banks < MIN_BANKS ? MIN_BANKS : banks > MAX_BANKS ? MAX_BANKS : banks;
    adapter.bios.kind = bios;
    stop_port_log();
    set_standard_mode(0x03);
}

void int10(Regs& r)
{
    if (set_entry_mode(r))
        return;
    BiosState& bios = adapter.bios;
    switch (high_byte(r.ax)) {
    case 0x00: set_standard_mode(low_byte(r.ax)); break;
    case 0x01:
        bios.cursor_start = high_byte(r.cx) & 0x3F; // bit 5 hides the cursor
        bios.cursor_end = low_byte(r.cx) & 0x1F;
        break;
    case 0x02:
        bios.cursor_row = high_byte(r.dx);
        bios.cursor_column = low_byte(r.dx);
        break;
    case 0x03:
        r.cx = make_word(bios.cursor_start, bios.cursor_end);
        r.dx = make_word(bios.cursor_row, bios.cursor_column);
        break;
    case 0x08:
        if (adapter.mode.kind == MEMORY_TEXT && cursor_cell() + 1 < TEXT_BUFFER_SIZE)
            r.ax = make_word(adapter.memory.text[cursor_cell() + 1],
                             adapter.memory.text[cursor_cell()]);
        else
            r.ax = 0; // graphics modes: no character is read back
        break;
    case 0x09: write_characters(r, true); break;
    case 0x0A: write_characters(r, false); break;
    case 0x0E: teletype(low_byte(r.ax), low_byte(r.bx)); break;
    case 0x0F:
        r.ax = make_word(
            uint8_t(adapter.mode.kind == MEMORY_TEXT ? TEXT_COLUMNS : adapter.mode.width / 8),
            adapter.mode.number);
        r.bx = make_word(0, low_byte(r.bx));
        break;
    case 0x10: palette_services(r); break;
    case 0x12:
        if (low_byte(r.bx) == 0x10 && bios.kind != BIOS_NONE) {
            r.bx = 0x0003; // colour monitor, 256 KB
            r.cx = 0x0000;
        }
        break;
    case 0x1B:
        if (low_byte(r.ax) == 0x00 && bios.kind == BIOS_VGA)
            functionality_state(r);
        break;
    default: break;
    }
}
