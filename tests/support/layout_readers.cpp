/*
 * Each reader loads the whole file into memory, checks its length before it indexes into it, and
 * fills a plain struct, or returns false with a reason in error. A PIC file is walked block by
 * block, with the unpacked bytes joined in PicFile::data, and pic_pixels later turns those bytes
 * into one value per pixel. The ColoRix and EGA Paint readers demand an exact file length and then
 * slice the bytes apart. EgaPaintFile::pixel rebuilds a colour from the four planes on demand.
 */
#include "tests/support/layout_readers.h"

#include <fstream>
#include <iterator>

constexpr size_t PIC_HEADER = 17;
constexpr size_t PIC_BLOCK_HEADER = 5;
constexpr size_t RIX_HEAD = 778;
constexpr size_t EGA_LINE_BYTES = 80;

// A file that can't be opened gives an empty vector, which the callers' length checks then report.
std::vector<uint8_t> read_whole_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Low byte first: 34h 12h reads as 1234h. There is no bounds check, so callers prove that at + 1
// is inside the file first.
static uint16_t word_at(const std::vector<uint8_t>& f, size_t at)
{
    return uint16_t(f[at] | f[at + 1] << 8);
}

// With marker FEh, the bytes 05 FE 03 07 unpack to 05 07 07 07, and FE 00 2C 01 07 gives 300
// copies of 07. A data byte equal to the marker can only be stored as a run. Output is appended to
// out, and what was unpacked before a failure stays there.
bool unpack_pic_block(const uint8_t* packed, size_t size, uint8_t marker, std::vector<uint8_t>& out)
{
    size_t i = 0;
    while (i < size) {
        const uint8_t b = packed[i++];
        if (b != marker) {
            out.push_back(b);
            continue;
        }
        if (i >= size)
            return false;
        size_t count = packed[i++];
        if (count == 0) {
            if (i + 2 > size)
                return false;
            count = size_t(packed[i] | packed[i + 1] << 8);
            i += 2;
        }
        if (i >= size)
            return false;
        out.insert(out.end(), count, packed[i++]);
    }
    return true;
}

bool read_pic_file(const std::string& path, PicFile& pic, std::string& error)
{
    const std::vector<uint8_t> f = read_whole_file(path);
    // The 2 extra bytes are the block count, present even with an empty palette.
    if (f.size() < PIC_HEADER + 2) {
        error = "shorter than a header";
        return false;
    }
    if (word_at(f, 0) != 0x1234) {
        error = "no 1234h signature";
        return false;
    }
    pic.width = word_at(f, 2);
    pic.height = word_at(f, 4);
    pic.x_offset = word_at(f, 6);
    pic.y_offset = word_at(f, 8);
    pic.plane_byte = f[10];
    pic.palette_flag = f[11];
    pic.mode_letter = f[12];
    pic.palette_kind = word_at(f, 13);
    pic.palette_size = word_at(f, 15);
    // The palette's length moves everything after it: with 768 bytes the block count is at 785 and
    // the first block at 787.
    size_t at = PIC_HEADER + pic.palette_size;
    if (f.size() < at + 2) {
        error = "palette cut off";
        return false;
    }
    pic.palette.assign(f.begin() + PIC_HEADER, f.begin() + long(at));
    pic.block_count = word_at(f, at);
    at += 2;
    // The walk ends at the file's end, not after block_count blocks; the count is only recorded,
    // so a test can compare it with blocks.size().
    while (at < f.size()) {
        if (at + PIC_BLOCK_HEADER > f.size()) {
            error = "block header cut off";
            return false;
        }
        PicBlock block{word_at(f, at), word_at(f, at + 2), f[at + 4]};
        // The size includes the 5 header bytes. A smaller one would make the subtraction below
        // wrap around, and a size of 0 would never advance the loop.
        if (block.size < PIC_BLOCK_HEADER || at + block.size > f.size()) {
            error = "block size beyond the file";
            return false;
        }
        std::vector<uint8_t> unpacked;
        if (!unpack_pic_block(&f[at + PIC_BLOCK_HEADER], block.size - PIC_BLOCK_HEADER,
                              block.marker, unpacked)) {
            error = "run cut off by the block's end";
            return false;
        }
        if (unpacked.size() != block.unpacked) {
            error = "block unpacks to " + std::to_string(unpacked.size()) + " bytes, header says " +
                    std::to_string(block.unpacked);
            return false;
        }
        // Blocks and data are appended, so pic should arrive freshly constructed.
        pic.data.insert(pic.data.end(), unpacked.begin(), unpacked.end());
        pic.blocks.push_back(block);
        at += block.size;
    }
    return true;
}

std::vector<uint8_t> pic_pixels(const PicFile& pic)
{
    const size_t w = pic.width, h = pic.height;
    std::vector<uint8_t> pixels(w * h, 0);
    // Data that ends early reads as 0 instead of running past the vector.
    auto stored = [&](size_t at) { return at < pic.data.size() ? pic.data[at] : uint8_t(0); };
    for (size_t y = 0; y < h; ++y) {
        const size_t stored_line = h - 1 - y;
        for (size_t x = 0; x < w; ++x) {
            uint8_t v = 0;
            if (pic.plane_byte == 8) {
                v = stored(stored_line * w + x);
            } else if (pic.plane_byte == 4) {
                // An odd width rounds up to whole bytes: 5 pixels take 3 bytes a line, and pixel 3
                // is the low nibble of byte 1.
                const uint8_t b = stored(stored_line * ((w + 1) / 2) + x / 2);
                v = x % 2 ? b & 0x0F : b >> 4;
            } else if (pic.plane_byte == 0x31) {
                // A plane holds all lines before the next plane starts. At 10 x 4 a line takes 2
                // bytes, so the top line of plane 1 starts at (1 * 4 + 3) * 2 = 14.
                const size_t line_bytes = (w + 7) / 8;
                for (size_t plane = 0; plane < 4; ++plane) {
                    const uint8_t b = stored((plane * h + stored_line) * line_bytes + x / 8);
                    if (b & (0x80 >> (x % 8)))
                        v |= uint8_t(1 << plane);
                }
            }
            pixels[y * w + x] = v;
        }
    }
    return pixels;
}

bool read_colorix_file(const std::string& path, ColorixFile& rix, std::string& error)
{
    const std::vector<uint8_t> f = read_whole_file(path);
    // The length is tested first, so the signature and the fields below can be indexed. The 778
    // bytes are 10 of fields and 768 of palette.
    if (f.size() < RIX_HEAD || f[0] != 'R' || f[1] != 'I' || f[2] != 'X' || f[3] != '3') {
        error = "no RIX3 header";
        return false;
    }
    rix.width = word_at(f, 4);
    rix.height = word_at(f, 6);
    rix.palette_type = f[8];
    rix.storage_type = f[9];
    rix.palette.assign(f.begin() + 10, f.begin() + long(RIX_HEAD));
    // Widened before multiplying, as two 16-bit sizes can exceed an int. A 320 x 200 picture needs
    // 64778 bytes, and extra bytes fail as missing ones do.
    const size_t expected = RIX_HEAD + size_t(rix.width) * rix.height;
    if (f.size() != expected) {
        error = "file is " + std::to_string(f.size()) + " bytes, the header asks for " +
                std::to_string(expected);
        return false;
    }
    rix.pixels.assign(f.begin() + long(RIX_HEAD), f.end());
    return true;
}

// Plane n supplies bit n of the colour, leftmost pixel in the top bit: x = 10 is mask 20h of byte
// 1 in its line.
uint8_t EgaPaintFile::pixel(uint16_t x, uint16_t y) const
{
    uint8_t v = 0;
    for (int plane = 0; plane < 4; ++plane)
        if (planes[plane][size_t(y) * EGA_LINE_BYTES + x / 8] & (0x80 >> (x % 8)))
            v |= uint8_t(1 << plane);
    return v;
}

bool read_ega_paint_file(const std::string& path, uint16_t lines, EgaPaintFile& ega,
                         std::string& error)
{
    const std::vector<uint8_t> f = read_whole_file(path);
    const size_t plane_size = size_t(lines) * EGA_LINE_BYTES;
    // The line count comes from the caller and is checked only through the length: 350 lines need
    // 112016 bytes.
    if (f.size() != 16 + 4 * plane_size) {
        error = "file is " + std::to_string(f.size()) + " bytes, not " +
                std::to_string(16 + 4 * plane_size);
        return false;
    }
    for (int i = 0; i < 16; ++i)
        ega.palette[i] = f[i];
    ega.lines = lines;
    // Maps stored position to plane number. Read in plain order, colours 2 and 4 would change
    // places.
    const int order[4] = {0, 2, 1, 3};
    for (int k = 0; k < 4; ++k) {
        const auto from = f.begin() + long(16 + k * plane_size);
        ega.planes[order[k]].assign(from, from + long(plane_size));
    }
    return true;
}
