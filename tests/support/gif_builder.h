// A GIF87a assembler of the tests' own: header, colour tables, raw blocks and an LZW encoder
// that can produce any code sequence. Also the independent oracles (Pillow, giflib) and the
// read-back of the emulated screen, for comparing what the program decoded.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/lzw_encoder.h"

// One image of a fixture. Its data is the raw bytes of `data` after the minimum code size byte
// (sub-blocks included) when use_data is set; else `codes` packed as they stand when given (or
// use_codes is set); else `pixels` LZW-encoded.
struct GifImage {
    uint16_t left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    Bytes local_table;        // RGB triples; empty: no local table. 2^n entries.
    int local_size_bits = -1; // flags bits 0-2 of a local table; -1: from its length
    uint8_t code_size = 0;    // minimum code size; 0: from the colour count, at least 2
    Bytes pixels;             // width x height indexes in display order (rows top to bottom)
    std::vector<uint16_t> codes;
    Bytes data;
    bool use_codes = false;      // pack codes even when empty
    bool use_data = false;       // write data even when empty
    int sub_block_size = 255;    // data sub-block length, 1 to 255
    bool clear_when_full = true; // the encoder starts a new table when it fills
    bool terminator = true;      // write the zero count after the data
};

struct GifFile {
    std::string signature = "GIF87a";
    uint16_t width = 0, height = 0;
    Bytes global_table;        // RGB triples; empty: no global table
    int global_size_bits = -1; // flags bits 0-2; -1: from the table's length (0 without one)
    bool global_flag = true;   // bit 7 when a table is given
    uint8_t background = 0, aspect = 0;
    std::vector<GifImage> images;
    // Raw bytes written before the first image, between images (after image i, index i + 1)
    // and before the trailer (index images.size()).
    std::vector<Bytes> between;
    bool trailer = true;
};

Bytes make_gif(const GifFile& file);
// A file of one image that fills the screen, under a global table.
GifFile one_image_gif(uint16_t width, uint16_t height, Bytes global_table, Bytes pixels,
                      bool interlaced = false);
// The file with its first image `copies` times over, encoded once: a long decode in a small
// fixture's time.
Bytes make_gif_of_copies(const GifFile& file, int copies);
// Thousands of images of one colour, 16-colour, each LONG_DECODE_WIDTH pixels wide and 65535
// tall on a 640 x 480 screen, in 3.5 MB: seconds of decoding in a 16-colour mode (/E), about 3
// on a fast machine. A load that ends ends with the images' width as its status.
constexpr uint16_t LONG_DECODE_WIDTH = 3;
void write_long_decode(const std::string& path);

// An extension block: 21h, label, sub-blocks of the given contents, zero count.
Bytes extension_block(uint8_t label, const std::vector<Bytes>& sub_blocks);

// GIF89a's blocks: a graphic control extension (transparent -1: no transparent index; delay in
// hundredths) and a NETSCAPE2.0 application block with a loop count.
Bytes control_block(int disposal, uint16_t delay, int transparent = -1);
Bytes loop_count_block(uint16_t count);

// Data as sub-blocks of block_size bytes (the last one shorter), then the zero count when
// terminator is set.
Bytes sub_blocks(const Bytes& data, int block_size, bool terminator);

// Rows of an interlaced image in the order they are stored.
std::vector<int> interlace_order(int height);

// Colour tables and pixel patterns for fixtures.
Bytes grey_table(int entries);   // entry i = (i * 255 / (entries - 1)) in each component
Bytes spread_table(int entries); // distinct, varied colours
Bytes pattern_pixels(int width, int height, int colours, int seed);

// Files.
void write_bytes(const std::string& path, const Bytes& bytes);
Bytes read_bytes(const std::string& path);
std::string dos_path(const std::string& host_path); // the program's name for a host file

// Independent decoders. Pillow: the first image's colour indexes over the logical screen
// (untouched pixels hold the background index) and its palette. giflib (gif2rgb): the whole
// screen with every image drawn, as 0xRRGGBB.
struct OraclePicture {
    int width = 0, height = 0;
    std::vector<uint8_t> indexes;
    std::vector<uint32_t> rgb;
    bool ok = false;
};
OraclePicture pillow_indexes(const std::string& path);
// Pillow: the screen after each frame of an animation, every image a frame, as indexes of the
// file's global table. A pixel no image has drawn (transparent, or disposed of to the
// background, which is taken as index 0) is 0. Empty when Pillow fails or shows a colour the
// table lacks.
std::vector<OraclePicture> pillow_frames(const std::string& path);
// ImageMagick: the screen after the last image, every image drawn in its own colours, as
// 0xRRGGBB. (gif2rgb maps the whole screen through the last image's table, so it suits
// pictures of one image only.)
OraclePicture magick_rgb(const std::string& path);
OraclePicture giflib_rgb(const std::string& path);

// What the emulated adapter shows: the colour indexes of the top-left width x height pixels,
// read back from display memory in the current mode (256-colour banks or the four planes), and
// the rendered screen.
std::vector<uint8_t> screen_indexes(int width, int height);
std::vector<uint32_t> screen_rgb(int* width, int* height);
// An 8-bit component as the DAC shows it after the program loads it (shifted to 6 bits).
uint32_t dac_rgb(uint8_t red, uint8_t green, uint8_t blue);
