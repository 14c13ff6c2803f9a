// The adapter's character generator: the 8 x 8, 8 x 14 and 8 x 16 VGA console fonts of the
// host, read once through their Unicode tables and laid out in code page 437 order.
#include <cstring>
#include <string>
#include <vector>

#include "platform/adapter.h"
#include "platform/display_output.h"
#include "platform/host/host.h"
#include "platform/host/host_fonts.h"

namespace {
// Bitmaps are served by character and cell height from font_set, the one piece of state kept here.
// glyph picks one of three slots and has load_font_once fill it if needed. The host's file bytes
// go to load_font, which picks a parser by the leading magic bytes; the parser lists which code
// points each glyph stands for, and one bitmap per character is then copied through CP437. If any
// of this fails, box_font fills the slot instead, so glyph has rows to return either way.
constexpr int GLYPHS = 256;
constexpr int MAX_FONT_HEIGHT = 16;
constexpr int FONT_COUNT = 3;
// Cannot clash with a real index, as the parsers accept at most 65536 glyphs.
constexpr uint32_t NO_GLYPH = 0xFFFFFFFF;
constexpr uint8_t FONT_HEIGHTS[FONT_COUNT] = {8, 14, 16};

// Code page 437 in Unicode; 00h shows as a blank.
constexpr uint16_t CP437[GLYPHS] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0};

struct Font {
    // One byte per row. Rows past the font's own height stay zero.
    uint8_t glyphs[GLYPHS][MAX_FONT_HEIGHT];
};

// Each font is loaded on its first use and never changed afterwards, so a machine reset need
// not reach it.
struct FontSet {
    bool loaded[FONT_COUNT] = {};
    Font fonts[FONT_COUNT];
};
FontSet font_set;

// A font file as read: its glyph bitmaps and, per glyph, the code points it stands for.
struct PsfFile {
    uint32_t glyph_count = 0;
    uint32_t char_size = 0;
    uint32_t height = 0;
    // Points into the file's byte vector, so a PsfFile must not outlive that vector.
    const uint8_t* bitmaps = nullptr;
    std::vector<uint32_t> code_glyph; // pairs: code point, glyph index
};

uint32_t read_le32(const uint8_t* p)
{
    // The top byte is widened before the shift because 80h or more shifted by 24 would not fit a
    // signed int.
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

// PSF1: 16-bit code points per glyph, FFFEh starts sequences (skipped), FFFFh ends the glyph.
bool parse_psf1(const std::vector<uint8_t>& data, PsfFile& psf)
{
    uint8_t mode = data[2];
    psf.glyph_count = (mode & 0x01) ? 512 : 256;
    psf.char_size = psf.height = data[3];
    psf.bitmaps = data.data() + 4;
    // The Unicode table follows the bitmaps: 256 glyphs of 16 bytes put it at 4 + 4096 = 4100.
    size_t pos = 4 + size_t(psf.glyph_count) * psf.char_size;
    // A font without a Unicode table is refused, since glyphs are found only by code point.
    if (pos > data.size() || !(mode & 0x02))
        return false;
    // Testing pos + 1 keeps an odd last byte from being read as half a code. A table cut short
    // keeps the pairs gathered so far.
    for (uint32_t g = 0; g < psf.glyph_count && pos + 1 < data.size(); ++g) {
        bool in_sequence = false;
        while (pos + 1 < data.size()) {
            uint32_t code = data[pos] | data[pos + 1] << 8;
            pos += 2;
            if (code == 0xFFFF)
                break;
            if (code == 0xFFFE)
                in_sequence = true;
            else if (!in_sequence)
                psf.code_glyph.insert(psf.code_glyph.end(), {code, g});
        }
    }
    return true;
}

// PSF2: UTF-8 per glyph, FEh starts sequences (skipped), FFh ends the glyph.
bool parse_psf2(const std::vector<uint8_t>& data, PsfFile& psf)
{
    if (data.size() < 32)
        return false;
    uint32_t header_size = read_le32(&data[8]);
    uint32_t flags = read_le32(&data[12]);
    psf.glyph_count = read_le32(&data[16]);
    psf.char_size = read_le32(&data[20]);
    psf.height = read_le32(&data[24]);
    uint32_t width = read_le32(&data[28]);
    // One byte per row is assumed from here on, hence width 8. The caps hold the bitmaps to 65536
    // x 64 bytes, 4 MB.
    if (width != 8 || psf.glyph_count > 65536 || psf.char_size > 64 || !(flags & 0x01))
        return false;
    size_t pos = header_size + size_t(psf.glyph_count) * psf.char_size;
    if (pos > data.size())
        return false;
    psf.bitmaps = data.data() + header_size;
    for (uint32_t g = 0; g < psf.glyph_count && pos < data.size(); ++g) {
        bool in_sequence = false;
        while (pos < data.size()) {
            uint8_t lead = data[pos++];
            // FFh and FEh occur nowhere in UTF-8, so they can be tested before decoding.
            if (lead == 0xFF)
                break;
            if (lead == 0xFE) {
                in_sequence = true;
                continue;
            }
            int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
            // The lead byte keeps 5, 4 or 3 payload bits for 1, 2 or 3 further bytes. E2 98 BA
            // gives 2, then 98h, then 263Ah.
            uint32_t code = extra ? lead & (0x3F >> extra) : lead;
            for (int i = 0; i < extra && pos < data.size(); ++i)
                code = code << 6 | (data[pos++] & 0x3F);
            if (!in_sequence)
                psf.code_glyph.insert(psf.code_glyph.end(), {code, g});
        }
    }
    return true;
}

uint32_t glyph_for(const PsfFile& psf, uint32_t code)
{
    // The first pair listed wins when several glyphs claim one code point. An empty list finds
    // nothing.
    for (size_t i = 0; i + 1 < psf.code_glyph.size(); i += 2)
        if (psf.code_glyph[i] == code)
            return psf.code_glyph[i + 1];
    return NO_GLYPH;
}

// A character the font lacks is drawn as a blank.
bool load_font(const std::vector<uint8_t>& data, uint8_t height, Font& font)
{
    PsfFile psf;
    if (data.size() < 4)
        return false;
    bool parsed = data[0] == 0x36 && data[1] == 0x04  ? parse_psf1(data, psf)
                  : read_le32(&data[0]) == 0x864AB572 ? parse_psf2(data, psf)
                                                      : false;
    // The height must match exactly, and a char_size below it would let the copy run past a
    // glyph's own bitmap.
    if (!parsed || psf.height != height || psf.char_size < height)
        return false;
    std::memset(&font, 0, sizeof font);
    for (int ch = 0; ch < GLYPHS; ++ch) {
        uint32_t g = glyph_for(psf, CP437[ch]);
        // 00h maps to the space in CP437; skipping it keeps it blank whatever the font draws
        // there.
        if (g != NO_GLYPH && ch != 0)
            std::memcpy(font.glyphs[ch], psf.bitmaps + size_t(g) * psf.char_size, height);
    }
    return true;
}

// Without the font file every visible character is an outlined box, so text stays readable
// as cells.
void box_font(uint8_t height, Font& font)
{
    std::memset(&font, 0, sizeof font);
    for (int ch = 0; ch < GLYPHS; ++ch) {
        if (CP437[ch] == 0x0020 || CP437[ch] == 0x00A0)
            continue;
        // Bars fill bits 1-6 and the sides are bits 1 and 6. At height 8 the bars are rows 1 and
        // 6, the sides rows 2-5, and the empty border keeps neighbouring boxes apart.
        font.glyphs[ch][1] = font.glyphs[ch][height - 2] = 0x7E;
        for (int row = 2; row < height - 2; ++row)
            font.glyphs[ch][row] = 0x42;
    }
}

void load_font_once(int i)
{
    if (font_set.loaded[i])
        return;
    std::vector<uint8_t> data;
    std::string source;
    if (!host_console_font(FONT_HEIGHTS[i], data, source) ||
        !load_font(data, FONT_HEIGHTS[i], font_set.fonts[i])) {
        host_report("lumo: cannot read the console font " + source + "; drawing boxes\n");
        box_font(FONT_HEIGHTS[i], font_set.fonts[i]);
    }
    // Set after the fallback too, so a failed font is reported once and not tried again.
    font_set.loaded[i] = true;
}
} // namespace

const uint8_t* glyph(uint8_t ch, uint8_t char_height)
{
    // Heights between the sizes use the next taller font: 12 gets the first 12 rows of the 14-row
    // one. Above 16 the 16-row font is used, and only 16 rows may be read from the result.
    int which = char_height <= 8 ? 0 : char_height <= 14 ? 1 : 2;
    load_font_once(which);
    return font_set.fonts[which].glyphs[ch];
}

uint32_t cp437_to_unicode(uint8_t ch)
{
    return CP437[ch];
}
