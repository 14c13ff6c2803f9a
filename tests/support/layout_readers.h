// Small readers of the PC Paint/Pictor PIC, ColoRix and EGA Paint SCx layouts, for tests of the
// writers: no reader of these formats is at hand, so they are read here from the layouts alone.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

std::vector<uint8_t> read_whole_file(const std::string& path);

struct PicBlock {
    uint16_t size;     // packed bytes + 5
    uint16_t unpacked; // bytes the block stands for
    uint8_t marker;
};

struct PicFile {
    uint16_t width = 0, height = 0, x_offset = 0, y_offset = 0;
    uint8_t plane_byte = 0, palette_flag = 0, mode_letter = 0;
    uint16_t palette_kind = 0, palette_size = 0;
    std::vector<uint8_t> palette;
    uint16_t block_count = 0;
    std::vector<PicBlock> blocks;
    std::vector<uint8_t> data; // the blocks unpacked, one after another
};

// Unpacks one block's bytes: the marker starts marker, count, value or marker, 0, count16, value.
// False when a run is cut off by the block's end.
bool unpack_pic_block(const uint8_t* packed, size_t size, uint8_t marker,
                      std::vector<uint8_t>& out);

// Reads the header, palette and every block; false with a reason in error.
bool read_pic_file(const std::string& path, PicFile& pic, std::string& error);

// The pixel values of a PIC file's data, top line first, width x height of them: the lines are
// stored bottom line first, one byte a pixel (plane byte 8), two a byte high nibble first (4),
// or four planes of 1 bit one after another (31h); a line takes whole bytes.
std::vector<uint8_t> pic_pixels(const PicFile& pic);

struct ColorixFile {
    uint16_t width = 0, height = 0;
    uint8_t palette_type = 0, storage_type = 0;
    std::vector<uint8_t> palette; // 768 bytes of 6-bit components
    std::vector<uint8_t> pixels;  // width x height, line 0 first
};
bool read_colorix_file(const std::string& path, ColorixFile& rix, std::string& error);

struct EgaPaintFile {
    uint8_t palette[16] = {};
    uint16_t lines = 0;
    std::vector<uint8_t> planes[4];              // by plane number; lines x 80 bytes each
    uint8_t pixel(uint16_t x, uint16_t y) const; // x below 640
};
// The file holds 16 palette values and then planes 0, 2, 1, 3 of `lines` lines of 80 bytes.
bool read_ega_paint_file(const std::string& path, uint16_t lines, EgaPaintFile& ega,
                         std::string& error);
