#include "base/text_services.h"

#include "platform/pc.h"

static const uint16_t TEXT_ROW_BYTES = 160; // 80 cells of character and attribute
static const uint16_t TEXT_SCREEN_CELLS = 2000;
static const uint8_t BLANK_ATTRIBUTE = 0x06;
static const uint8_t CURSOR_OFF_BIT = 0x20; // bit 5 of the cursor start line hides the cursor
static const uint16_t DOS_ARENA_TRASHED = 7;
static const uint16_t DOS_BAD_BLOCK = 9;

uint16_t call_video_bios(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx)
{
    Regs r{};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    int10(r);
    return r.ax;
}

void write_text(uint16_t row, uint16_t col, uint16_t attr, const char* text)
{
    // No clipping: a string that runs past column 79 goes on into the next row, and the offset
    // wraps inside the text segment as the 16-bit address does.
    uint16_t offset = uint16_t(row * TEXT_ROW_BYTES + col * 2);
    for (; *text != 0; text++) {
        mem_write(TEXT_SEGMENT, offset, uint8_t(*text));
        mem_write(TEXT_SEGMENT, uint16_t(offset + 1), low_byte(attr));
        offset = uint16_t(offset + 2);
    }
}

void clear_text_screen()
{
    set_cursor(0, 0);
    call_video_bios(make_word(0x09, ' '), BLANK_ATTRIBUTE, TEXT_SCREEN_CELLS, 0);
}

uint16_t get_cursor()
{
    Regs r{};
    r.ax = 0x0300;
    int10(r);
    return r.dx;
}

void set_cursor(uint16_t row, uint16_t col)
{
    call_video_bios(0x0200, 0, 0, make_word(low_byte(row), low_byte(col)));
}

uint8_t read_attribute()
{
    return high_byte(call_video_bios(0x0800, 0, 0, 0));
}

void hide_cursor(uint16_t hide)
{
    Regs r{};
    r.ax = 0x0300;
    int10(r);
    uint8_t start = high_byte(r.cx);
    start = hide != 0 ? uint8_t(start | CURSOR_OFF_BIT) : uint8_t(start & ~CURSOR_OFF_BIT);
    call_video_bios(0x0100, 0, make_word(start, low_byte(r.cx)), 0);
}

void write_char(uint8_t ch, uint8_t colour, uint16_t count)
{
    call_video_bios(make_word(0x0A, ch), colour, count, 0);
}

uint16_t largest_free_paragraphs()
{
    Regs r{};
    r.ax = 0x4800;
    r.bx = 0xFFFF;
    int21(r);
    if (r.carry)
        return r.bx;
    // DOS never has a whole megabyte free, but if it granted the block give it straight back.
    free_paragraphs(r.ax);
    return 0xFFFF;
}

uint16_t alloc_paragraphs(uint16_t paragraphs)
{
    Regs r{};
    r.ax = 0x4800;
    r.bx = paragraphs;
    int21(r);
    return r.carry ? 0 : r.ax;
}

int16_t free_paragraphs(uint16_t segment)
{
    Regs r{};
    r.ax = 0x4900;
    r.es = segment;
    int21(r);
    if (r.carry && (r.ax == DOS_ARENA_TRASHED || r.ax == DOS_BAD_BLOCK))
        return -1;
    return 0;
}
