/*
 * Makes the benchmark pictures as pixels, palette and GIF bytes, and writes the GIF files into a
 * directory. Some are computed here from formulas and a seeded random stream, given a ramp palette
 * and packed by the encoder in this file; the others come from ImageMagick and are read back
 * through giflib. In the encoder, encode_lzw hands codes to CodeWriter, which packs them into
 * bytes and the bytes into length-prefixed sub-blocks. An empty gif member marks a picture that
 * could not be made.
 */
#include "bench/pictures.h"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr uint16_t MAX_CODES = 4096;
constexpr uint16_t LAST_CODE_BEFORE_CLEAR = 4095; // the encoder clears rather than take it
constexpr uint16_t MAX_CODE_WIDTH = 12;
constexpr size_t SUB_BLOCK_BYTES = 255;
constexpr int BAND_ROWS = 16;
constexpr int INTERLACE_PASSES = 4;
// With 8 rows the four passes give the order 0, 4, 2, 6, 1, 3, 5, 7.
const int PASS_START[INTERLACE_PASSES] = {0, 4, 2, 1};
const int PASS_STEP[INTERLACE_PASSES] = {8, 8, 4, 2};
const int BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// A repeatable stream of pseudo-random numbers, so that every run measures the same pictures.
struct Xorshift {
    // Must start nonzero: shifts and exclusive-ors of zero give zero for ever.
    uint32_t state;
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

// Codes packed low bit first into the data sub-blocks of one image.
struct CodeWriter {
    Bytes& out;
    Bytes block;
    uint32_t accumulator = 0;
    int bits = 0;

    // At most 7 bits wait between calls, so a 12-bit code fits easily in the accumulator. Code 256
    // in 9 bits sends out 0x00 and leaves a 1; code 5 in 9 bits then makes 1 + (5 << 1) = 11,
    // sends out 0x0B and leaves two zero bits.
    void put(uint16_t code, int width)
    {
        accumulator |= uint32_t(code) << bits;
        bits += width;
        while (bits >= 8) {
            byte(uint8_t(accumulator));
            accumulator >>= 8;
            bits -= 8;
        }
    }
    void byte(uint8_t value)
    {
        block.push_back(value);
        // The length goes out as one byte, so a block is flushed as soon as it holds 255.
        if (block.size() == SUB_BLOCK_BYTES)
            flush_block();
    }
    void flush_block()
    {
        if (block.empty())
            return;
        out.push_back(uint8_t(block.size()));
        out.insert(out.end(), block.begin(), block.end());
        block.clear();
    }
    // Pads the last partial byte with zero bits and ends the image data with an empty sub-block.
    // The bit count is not reset, so this is called once, after the last code.
    void finish()
    {
        if (bits > 0)
            byte(uint8_t(accumulator));
        flush_block();
        out.push_back(0);
    }
};

void put_word(Bytes& out, uint16_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

// LZW over the pixels in the order given; the string table is a direct child table per
// (prefix, pixel), 0 meaning no entry (no string code is ever 0).
void encode_lzw(const Bytes& pixels, uint16_t colours, uint8_t code_size, Bytes& out)
{
    // With code_size 8, clear is 256, end is 257 and the first string code is 258. There must be
    // at least one pixel, and each must be below colours, or its slot would fall in another
    // prefix's row.
    const uint16_t clear = uint16_t(1u << code_size), end = uint16_t(clear + 1);
    std::vector<uint16_t> child(size_t(MAX_CODES) * colours, 0);
    CodeWriter writer{out, {}};
    int width = code_size + 1;
    uint16_t next = uint16_t(clear + 2);
    writer.put(clear, width);
    uint16_t prefix = pixels[0];
    for (size_t i = 1; i < pixels.size(); ++i) {
        const uint8_t p = pixels[i];
        uint16_t& slot = child[size_t(prefix) * colours + p];
        if (slot != 0) {
            prefix = slot;
            continue;
        }
        writer.put(prefix, width);
        // The clear code still goes out at the old width, because the decoder drops its table only
        // after reading it. The current pixel then starts the first string of the new table.
        if (next == LAST_CODE_BEFORE_CLEAR) {
            writer.put(clear, width);
            std::fill(child.begin(), child.end(), 0);
            next = uint16_t(clear + 2);
            width = code_size + 1;
        } else {
            // For example, storing code 512 makes next 513, and the codes after it take 10 bits
            // instead of 9.
            slot = next++;
            // The decoder adds each string one code later, so it widens one code later too.
            if (next > (1u << width) && width < MAX_CODE_WIDTH)
                ++width;
        }
        prefix = p;
    }
    writer.put(prefix, width);
    // No string is stored after the last prefix, yet the decoder adds one on reading it. If next
    // is 512 at width 9, the decoder has already widened, so the end code needs 10 bits.
    if (next == (1u << width) && width < MAX_CODE_WIDTH)
        ++width;
    writer.put(end, width);
    writer.finish();
}

// Rows in the order an interlaced image stores them.
Bytes interlace_rows(const Bytes& pixels, uint16_t width, uint16_t height)
{
    Bytes out;
    out.reserve(pixels.size());
    for (int pass = 0; pass < INTERLACE_PASSES; ++pass)
        for (int y = PASS_START[pass]; y < height; y += PASS_STEP[pass])
            out.insert(out.end(), pixels.begin() + long(y) * width,
                       pixels.begin() + long(y + 1) * width);
    return out;
}

// Smooth shading from a few low waves and a soft spot, with a grain of a few levels: large
// areas of slowly changing colour that never repeat exactly, as in a scanned photograph.
double shade(int x, int y, int width, int height)
{
    // Positions are fractions of the size, so pictures of different sizes show the same shapes.
    const double u = double(x) / width, v = double(y) / height;
    const double waves = 0.30 * std::sin(6.1 * u + 1.3) * std::cos(4.3 * v - 0.4) +
                         0.15 * std::sin(17.0 * u * v + 2.0) + 0.10 * std::cos(11.0 * v + 3 * u);
    const double du = u - 0.62, dv = v - 0.41;
    const double spot = 0.35 * std::exp(-(du * du + dv * dv) * 9.0);
    return 0.45 + waves + spot; // about 0 to 1
}

Bytes photo_pixels(uint16_t width, uint16_t height, uint16_t colours, uint32_t seed)
{
    Xorshift random{seed};
    Bytes pixels(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The remainder is made signed before 2 is taken off, giving -2 to 2. That is up to
            // two levels either way with 256 colours, but only about an eighth of a level with 16.
            const double grain = (int(random.next() % 5) - 2) / 255.0;
            double level = (shade(x, y, width, height) + grain) * (colours - 1);
            // The offsets run from -0.5 to 0.4375. A level of 7.25 reaches 8 only in the cells
            // holding 12 to 15, four of the sixteen, so the average stays 7.25.
            if (colours <= 16) // few colours: ordered dither, as paint programs of the time did
                level += BAYER[y & 3][x & 3] / 16.0 - 0.5;
            long value = std::lround(level);
            // The shading, grain and dither can pass either end of the range; without the clamp -1
            // would become index 255 in the cast.
            value = value < 0 ? 0 : value >= colours ? colours - 1 : value;
            pixels[size_t(y) * width + x] = uint8_t(value);
        }
    return pixels;
}

Bytes vertical_band_pixels(uint16_t width, uint16_t height)
{
    Bytes pixels(size_t(width) * height);
    // BAND_ROWS counts columns here. The index wraps at 256: band 0 is 5, band 1 is 42 and band 7
    // is 264 - 256 = 8.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t((i % width / BAND_ROWS) * 37 + 5);
    return pixels;
}

Bytes band_pixels(uint16_t width, uint16_t height)
{
    Bytes pixels(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        std::fill_n(pixels.begin() + long(y) * width, width, uint8_t((y / BAND_ROWS) * 37 + 5));
    return pixels;
}

Bytes noise_pixels(uint16_t width, uint16_t height, uint32_t seed)
{
    Xorshift random{seed};
    Bytes pixels(size_t(width) * height);
    // The top byte of each number is the index, so LZW finds few long strings to reuse.
    for (uint8_t& p : pixels)
        p = uint8_t(random.next() >> 24);
    return pixels;
}

// A warm-to-cool ramp, so that neighbouring indexes are neighbouring colours.
Bytes ramp_palette(uint16_t colours)
{
    Bytes palette;
    for (int i = 0; i < colours; ++i) {
        // Needs at least two colours, since it divides by colours - 1. Index 0 is pure blue, the
        // last is pure red, and green peaks halfway.
        const double t = double(i) / (colours - 1);
        palette.push_back(uint8_t(std::lround(255 * t)));
        palette.push_back(uint8_t(std::lround(255 * (0.5 - 0.5 * std::cos(6.2832 * t)))));
        palette.push_back(uint8_t(std::lround(255 * (1 - t))));
    }
    return palette;
}

struct PictureShape {
    const char* file_name;
    uint16_t width, height, colours;
    bool interlaced;
};
// Indexed by PictureId, so the rows must keep the order of that enum.
const PictureShape SHAPES[PICTURE_COUNT] = {
    {"PHOTO1K.GIF", 1024, 768, 256, false},  {"PHOTO800.GIF", 800, 600, 256, false},
    {"PHOTO16.GIF", 640, 480, 16, false},    {"BANDS1K.GIF", 1024, 768, 256, false},
    {"NOISE1K.GIF", 1024, 768, 256, false},  {"INTER800.GIF", 800, 600, 256, true},
    {"MPHOTO1K.GIF", 1024, 768, 256, false}, {"MPHOT800.GIF", 800, 600, 256, false},
    {"MPHOTO16.GIF", 640, 480, 16, false},   {"MINTR800.GIF", 800, 600, 256, true},
    {"VBANDS1K.GIF", 1024, 768, 256, false},
};
constexpr int MAGICK_SEED = 1987;

// Returns no bytes when the file cannot be opened, which make_magick_picture takes as failure.
Bytes read_file(const std::string& path)
{
    Bytes bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    fclose(file);
    return bytes;
}

// The pixels of the one image, in display order (DGifSlurp puts interlaced rows in their
// places), and the global table of a GIF file, by giflib.
bool read_with_giflib(const std::string& path, BenchPicture& p)
{
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif)
        return false;
    bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1 && gif->SColorMap &&
              gif->SWidth == p.width && gif->SHeight == p.height;
    if (ok) {
        const SavedImage& image = gif->SavedImages[0];
        p.pixels.assign(image.RasterBits, image.RasterBits + size_t(p.width) * p.height);
        for (int i = 0; i < p.colours; ++i) {
            // The file's table may be shorter than the colours asked for; black fills the rest, so
            // the palette has p.colours entries.
            const GifColorType c =
                i < gif->SColorMap->ColorCount ? gif->SColorMap->Colors[i] : GifColorType{};
            p.palette.insert(p.palette.end(), {c.Red, c.Green, c.Blue});
        }
    }
    DGifCloseFile(gif, &error);
    return ok;
}

// A plasma fractal of a fixed seed, blurred and reduced to the picture's colours by ImageMagick.
void make_magick_picture(BenchPicture& p)
{
    // A writable array, because mkdtemp puts the directory's real name over the X's.
    char dir[] = "/tmp/lumo-magick-XXXXXX";
    if (!mkdtemp(dir))
        return;
    const std::string path = std::string(dir) + "/" + p.file_name;
    const std::string command = "convert -seed " + std::to_string(MAGICK_SEED) + " -size " +
                                std::to_string(p.width) + "x" + std::to_string(p.height) +
                                " plasma:fractal -blur 0x2 -colors " + std::to_string(p.colours) +
                                (p.interlaced ? " -interlace GIF" : "") + " GIF87:" + path;
    // The file's bytes are taken only after giflib has accepted it, so a filled gif member comes
    // with matching pixels.
    if (system(command.c_str()) == 0 && read_with_giflib(path, p))
        p.gif = read_file(path);
    if (p.gif.empty())
        p.pixels.clear();
    // The file goes first, since rmdir removes only an empty directory.
    unlink(path.c_str());
    rmdir(dir);
}

} // namespace

Bytes encode_gif87a(const Bytes& pixels, uint16_t width, uint16_t height, const Bytes& palette,
                    uint16_t colours, bool interlaced)
{
    uint8_t bits = 1;
    // Finds the smallest table size that holds the colours: 16 give 4 bits and a flag byte of
    // 0xB3, 256 give 8 bits and 0xF7.
    while ((1u << bits) < colours)
        ++bits;
    // GIF allows no code size below 2, even for a two-colour picture.
    const uint8_t code_size = bits < 2 ? 2 : bits;
    Bytes out = {'G', 'I', 'F', '8', '7', 'a'};
    put_word(out, width);
    put_word(out, height);
    out.push_back(uint8_t(0x80 | (bits - 1) << 4 | (bits - 1)));
    out.push_back(0); // background
    out.push_back(0); // aspect
    // The table must have the full size its flag byte states, so missing entries are written as
    // zeros.
    for (size_t i = 0; i < (size_t(3) << bits); ++i)
        out.push_back(i < palette.size() ? palette[i] : 0);
    out.push_back(',');
    put_word(out, 0);
    put_word(out, 0);
    put_word(out, width);
    put_word(out, height);
    out.push_back(interlaced ? 0x40 : 0x00);
    out.push_back(code_size);
    encode_lzw(interlaced ? interlace_rows(pixels, width, height) : pixels, uint16_t(1u << bits),
               code_size, out);
    out.push_back(';');
    return out;
}

BenchPicture make_picture(PictureId id)
{
    const PictureShape& s = SHAPES[id];
    BenchPicture p{s.file_name, s.width, s.height, s.colours, s.interlaced, {}, {}, {}};
    // Relies on the ImageMagick pictures having consecutive ids.
    if (id >= PICTURE_MAGICK_1024 && id <= PICTURE_MAGICK_INTERLACED) {
        make_magick_picture(p);
        return p;
    }
    switch (id) {
    case PICTURE_BANDS_1024: p.pixels = band_pixels(s.width, s.height); break;
    case PICTURE_VERTICAL_BANDS: p.pixels = vertical_band_pixels(s.width, s.height); break;
    case PICTURE_NOISE_1024: p.pixels = noise_pixels(s.width, s.height, 0x2545F491u); break;
    // Adding the id gives each photo its own grain over the shared shading.
    default: p.pixels = photo_pixels(s.width, s.height, s.colours, 0x9E3779B9u + id); break;
    }
    p.palette = ramp_palette(s.colours);
    p.gif = encode_gif87a(p.pixels, s.width, s.height, p.palette, s.colours, s.interlaced);
    return p;
}

bool write_pictures(const std::string& directory, std::vector<BenchPicture>& pictures)
{
    pictures.clear();
    for (int id = 0; id < PICTURE_COUNT; ++id) {
        // A picture that failed is kept too, because the benchmarks use PictureId as the index
        // into this vector.
        pictures.push_back(make_picture(PictureId(id)));
        const BenchPicture& p = pictures.back();
        if (p.gif.empty())
            continue; // ImageMagick could not make it: its benchmarks say so
        const std::string path = directory + "/" + p.file_name;
        FILE* file = fopen(path.c_str(), "wb");
        if (!file)
            return false;
        const bool written = fwrite(p.gif.data(), 1, p.gif.size(), file) == p.gif.size();
        // fclose is tested first so that the file is closed even after a short write; it also
        // reports errors in flushing buffered data.
        if (fclose(file) != 0 || !written)
            return false;
    }
    return true;
}
