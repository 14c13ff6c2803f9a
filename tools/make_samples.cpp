// Draws the sample pictures and writes them as GIF87a files, with the slide file that shows
// them. The build makes it as build/make_samples; run it from the repository's root as
//     build/make_samples samples
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/lzw_encoder.h"

namespace {

struct Rgb {
    uint8_t r, g, b;
};

// One image block of a GIF. The pixels are indexes into its colour table, width times height of
// them, and left and top place it on the picture's screen.
struct Image {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    std::vector<Rgb> local_table; // empty: the global table
    Bytes pixels;                 // rows top to bottom
};

// The width and height are those of the whole screen. Images are written in the order of the
// vector, so a later one is shown over an earlier one.
struct Picture {
    std::string name;
    int width = 0, height = 0;
    std::vector<Rgb> global_table;
    std::vector<Image> images;
};

// GIF stores words low byte first: 640, which is 0x0280, is written as 80 02. Only the low 16 bits
// are kept.
void put_word(Bytes& out, int value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

// Finds the smallest number of bits, at least 1, whose power of two covers the entries: 2 colours
// need 1 bit, 16 need 4 and 256 need 8. GIF stores this number less one in three bits, so a table
// must not exceed 256 entries.
int table_bits(size_t entries)
{
    int bits = 1;
    while ((size_t(1) << bits) < entries)
        ++bits;
    return bits;
}

// The header gives a table's size as a power of two, so the table is filled up with black to that
// size. A reader would otherwise take the bytes that follow for colours.
void put_table(Bytes& out, const std::vector<Rgb>& table)
{
    size_t entries = size_t(1) << table_bits(table.size());
    for (size_t i = 0; i < entries; ++i) {
        Rgb c = i < table.size() ? table[i] : Rgb{0, 0, 0};
        out.insert(out.end(), {c.r, c.g, c.b});
    }
}

// Builds the whole file in memory: signature, screen description and global table, then for each
// image its description, optional local table and compressed rows, and last the trailer. The
// pixels must already be valid indexes, as nothing here checks them.
Bytes encode(const Picture& picture)
{
    Bytes out{'G', 'I', 'F', '8', '7', 'a'};
    put_word(out, picture.width);
    put_word(out, picture.height);
    int global_bits = table_bits(picture.global_table.size());
    // The top bit announces the global table, the next three give 8 bits per primary colour, and
    // the low three hold the table bits less one. With 16 colours the byte is 0xF3.
    out.push_back(uint8_t(0x80 | (7 << 4) | (global_bits - 1)));
    // Background colour index 0, followed by a zero aspect byte, which means that no pixel shape
    // is given.
    out.push_back(0);
    out.push_back(0);
    put_table(out, picture.global_table);
    for (const Image& image : picture.images) {
        out.push_back(0x2C);
        put_word(out, image.left);
        put_word(out, image.top);
        put_word(out, image.width);
        put_word(out, image.height);
        const std::vector<Rgb>& table =
            image.local_table.empty() ? picture.global_table : image.local_table;
        // Taken from the table the image really uses, because the LZW code size below depends on
        // it as well as the size field of a local table.
        int bits = table_bits(table.size());
        uint8_t flags = image.interlaced ? 0x40 : 0;
        if (!image.local_table.empty())
            flags |= uint8_t(0x80 | (bits - 1));
        out.push_back(flags);
        if (!image.local_table.empty())
            put_table(out, image.local_table);
        Bytes rows;
        if (image.interlaced) {
            // Interlaced rows are sent in four passes. For ten rows the order is 0 8, then 4, then
            // 2 6, then 1 3 5 7 9. The picture functions need not know this, as they fill the
            // pixels from top to bottom.
            const int first[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = first[pass]; y < image.height; y += step[pass])
                    rows.insert(rows.end(), image.pixels.begin() + y * image.width,
                                image.pixels.begin() + (y + 1) * image.width);
        } else {
            rows = image.pixels;
        }
        // GIF allows no LZW code size below 2, so a two-colour picture, whose table needs 1 bit,
        // is coded with 2.
        int code_size = bits < 2 ? 2 : bits;
        out.push_back(uint8_t(code_size));
        Bytes data = pack_codes(lzw_codes(rows, uint8_t(code_size), true), uint8_t(code_size));
        // The compressed data goes out in blocks of at most 255 bytes, each behind its length: 600
        // bytes become blocks of 255, 255 and 90. The zero byte after the loop ends the chain.
        for (size_t at = 0; at < data.size(); at += 255) {
            size_t count = std::min<size_t>(255, data.size() - at);
            out.push_back(uint8_t(count));
            out.insert(out.end(), data.begin() + long(at), data.begin() + long(at + count));
        }
        out.push_back(0);
    }
    out.push_back(0x3B);
    return out;
}

// Gives an image at the top left corner with all pixels set to index 0, so the vector has its full
// size before the callers write into it by position.
Image full_image(int width, int height)
{
    Image image;
    image.width = width;
    image.height = height;
    image.pixels.assign(size_t(width) * size_t(height), 0);
    return image;
}

// Red, green and blue follow cosines a third of a turn apart, so the colour repeats whenever h
// grows by 1. At h 0 and light 1 the result is 255, 63, 63. The light must stay between 0 and 1,
// or the products would not fit in a byte.
Rgb hue(double h, double light)
{
    double r = 0.5 + 0.5 * std::cos(6.2831853 * (h + 0.0 / 3));
    double g = 0.5 + 0.5 * std::cos(6.2831853 * (h + 1.0 / 3));
    double b = 0.5 + 0.5 * std::cos(6.2831853 * (h + 2.0 / 3));
    return {uint8_t(255 * r * light), uint8_t(255 * g * light), uint8_t(255 * b * light)};
}

// The sixteen colours of a bright test pattern, black first.
std::vector<Rgb> sixteen_colours()
{
    // The order matters, since colour_bars and test_card name these entries by number: 0 is black,
    // 1 to 7 are the bright bars, 8 and 9 the two greys.
    return {{0, 0, 0},    {255, 255, 255}, {255, 255, 0}, {0, 255, 255},
            {0, 255, 0},  {255, 0, 255},   {255, 0, 0},   {0, 0, 255},
            {85, 85, 85}, {170, 170, 170}, {128, 64, 0},  {0, 128, 128},
            {0, 128, 0},  {128, 0, 128},   {128, 0, 0},   {0, 0, 128}};
}

Picture colour_bars()
{
    Picture p{"BARS.GIF", 320, 200, sixteen_colours(), {}};
    Image image = full_image(320, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            // Seven columns come from x * 7 / 320, numbered 0 to 6. The middle band runs them
            // backwards and moves each odd column up by 8 into the darker colours: 7, 14, 5, 12,
            // 3, 10, 1. The bottom band ends in stripes 8 pixels wide that alternate entries 8 and
            // 9.
            int value;
            if (y < 140)
                value = 1 + x * 7 / 320; // white, yellow, cyan, green, magenta, red, blue
            else if (y < 160)
                value = 7 - x * 7 / 320 + 8 * (x * 7 / 320 % 2);
            else
                value = x < 80 ? 15 : x < 160 ? 1 : x < 240 ? 0 : 8 + (x / 8) % 2;
            image.pixels[size_t(y) * 320 + size_t(x)] = uint8_t(value);
        }
    p.images.push_back(image);
    return p;
}

// The table holds eight runs of 32 entries that brighten from 0.35 to 1 while the hue moves on.
// Columns of 80 pixels pick the run and steps of 15 rows the entry within it: x 100 and y 30 give
// 32 + 2, entry 34.
Picture gradient()
{
    Picture p{"GRADIENT.GIF", 640, 480, {}, {}};
    for (int i = 0; i < 256; ++i)
        p.global_table.push_back(hue(i / 256.0, 0.35 + 0.65 * (i % 32) / 31.0));
    Image image = full_image(640, 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            image.pixels[size_t(y) * 640 + size_t(x)] = uint8_t((x * 8 / 640) * 32 + y * 32 / 480);
    p.images.push_back(image);
    return p;
}

// Draws the Mandelbrot set, coloured by the number of steps until a point leaves the circle of
// radius 2. Both axes advance 0.004 per pixel, so the shape is not stretched. Points still inside
// after 255 steps get entry 0, black; the others count at least 1 and cannot collide with it.
Picture fractal()
{
    Picture p{"FRACTAL.GIF", 800, 600, {}, {}};
    p.global_table.push_back({0, 0, 0});
    for (int i = 1; i < 256; ++i)
        p.global_table.push_back(hue(i / 64.0, 1.0));
    Image image = full_image(800, 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            double cr = -2.2 + 3.2 * x / 800, ci = -1.2 + 2.4 * y / 600;
            double zr = 0, zi = 0;
            int n = 0;
            while (n < 255 && zr * zr + zi * zi < 4) {
                // The new real part waits in t because the imaginary part on the next line still
                // needs the old one.
                double t = zr * zr - zi * zi + cr;
                zi = 2 * zr * zi + ci;
                zr = t;
                ++n;
            }
            image.pixels[size_t(y) * 800 + size_t(x)] = uint8_t(n == 255 ? 0 : n);
        }
    p.images.push_back(image);
    return p;
}

// Later steps paint over earlier ones: grey background, white grid, the filled circle of radius
// 300, then its white rim.
Picture test_card()
{
    Picture p{"TESTCARD.GIF", 1024, 768, sixteen_colours(), {}};
    Image image = full_image(1024, 768);
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x) {
            int value = 8; // grey background
            // The last column and row are named separately because the next multiples of 64, 1024
            // and 768, lie just outside the picture.
            if (x % 64 == 0 || y % 64 == 0 || x == 1023 || y == 767)
                value = 1; // white grid
            double dx = x - 512, dy = y - 384, r = std::sqrt(dx * dx + dy * dy);
            if (r < 300) {
                if (y >= 224 && y < 384)
                    value = 1 + (x - 212) * 7 / 600; // colour bars inside the circle
                else if (y >= 384 && y < 480)
                    value = (x / 75) % 2 ? 9 : 0; // black and light grey steps
                else
                    value = 0;
            }
            if (std::fabs(r - 300) < 2)
                value = 1;
            if (value < 0 || value > 15)
                value = 8;
            image.pixels[size_t(y) * 1024 + size_t(x)] = uint8_t(value);
        }
    p.images.push_back(image);
    return p;
}

// A chequerboard of 40 by 35 pixel fields, inverted inside a circle.
Picture mono()
{
    Picture p{"MONO.GIF", 640, 350, {{0, 0, 0}, {255, 255, 255}}, {}};
    Image image = full_image(640, 350);
    for (int y = 0; y < 350; ++y)
        for (int x = 0; x < 640; ++x) {
            // The factor 1.37 is about 480 / 350. It makes the circle round on a 4:3 screen, where
            // the pixels of this mode are taller than wide; counted in pixels it is about 300 wide
            // and 219 high.
            double dx = x - 320, dy = (y - 175) * 1.37, r = std::sqrt(dx * dx + dy * dy);
            bool check = (x / 40 + y / 35) % 2 != 0;
            image.pixels[size_t(y) * 640 + size_t(x)] = uint8_t(r < 150 ? !check : check);
        }
    p.images.push_back(image);
    return p;
}

// The one interlaced sample. The distance from the centre reaches 400 in the top left corner,
// which gives 266 and wraps to entry 10.
Picture rings()
{
    Picture p{"RINGS.GIF", 640, 480, {}, {}};
    for (int i = 0; i < 256; ++i)
        p.global_table.push_back(hue(i / 128.0, 0.5 + 0.5 * std::sin(i / 10.0)));
    Image image = full_image(640, 480);
    image.interlaced = true;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            double dx = x - 320, dy = y - 240;
            image.pixels[size_t(y) * 640 + size_t(x)] =
                uint8_t(int(std::sqrt(dx * dx + dy * dy) / 1.5) % 256);
        }
    p.images.push_back(image);
    return p;
}

// Puts an image with its own 16 colours over a grey one that uses the global table. The second
// covers columns 320 to 575 and rows 240 to 431, so it stays inside the 640 by 480 screen.
Picture two_images()
{
    Picture p{"TWOIMG.GIF", 640, 480, {}, {}};
    for (int i = 0; i < 256; ++i)
        p.global_table.push_back({uint8_t(i), uint8_t(i), uint8_t(i)});
    Image first = full_image(640, 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            first.pixels[size_t(y) * 640 + size_t(x)] = uint8_t((x + y) / 5 % 256);
    Image second = full_image(256, 192);
    second.left = 320;
    second.top = 240;
    for (int i = 0; i < 16; ++i)
        second.local_table.push_back(hue(i / 16.0, 1.0));
    // Cells of 16 by 12 pixels, each row of cells shifted by three colours: x 40 and y 30 give 2 +
    // 2 * 3, entry 8.
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 256; ++x)
            second.pixels[size_t(y) * 256 + size_t(x)] = uint8_t((x / 16 + y / 12 * 3) % 16);
    p.images = {first, second};
    return p;
}

Picture tall()
{
    Picture p{"TALL.GIF", 640, 1200, {}, {}};
    for (int i = 0; i < 256; ++i)
        p.global_table.push_back(hue(i / 256.0, 0.8));
    Image image = full_image(640, 1200);
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 640; ++x) {
            // Spreads the 256 entries over 1200 rows. In every other column of 32 pixels, the
            // first four rows of each hundred take the opposite entry: row 600 has band 128 and
            // marks of 127.
            int band = y * 256 / 1200;
            image.pixels[size_t(y) * 640 + size_t(x)] =
                uint8_t(x / 32 % 2 && y % 100 < 4 ? 255 - band : band);
        }
    p.images.push_back(image);
    return p;
}

bool write_file(const std::string& path, const Bytes& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The close comes first in the condition so that it happens after a short write too. Its own
    // result counts, since buffered bytes may reach the disk only then.
    return fclose(file) == 0 && ok;
}

} // namespace

// Returns 2 for a wrong call and 1 at the first file that cannot be written, leaving the earlier
// ones in place. The directory must exist already, because fopen does not create it.
int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_samples DIRECTORY\n");
        return 2;
    }
    std::string dir = argv[1];
    // This order is also the order of the names in the slide file.
    const Picture pictures[] = {colour_bars(), mono(), gradient(), rings(),
                                two_images(),  tall(), fractal(),  test_card()};
    std::string slides = "D 4\r\n";
    for (const Picture& picture : pictures) {
        if (!write_file(dir + "/" + picture.name, encode(picture))) {
            fprintf(stderr, "make_samples: cannot write %s\n", picture.name.c_str());
            return 1;
        }
        // The name goes in without the directory, and the line ends in CR LF as DOS text does.
        slides += picture.name + "\r\n";
    }
    // Written last, so a run that fails on a picture does not write a list naming files it never
    // made.
    if (!write_file(dir + "/SHOW.SLD", Bytes(slides.begin(), slides.end()))) {
        fprintf(stderr, "make_samples: cannot write SHOW.SLD\n");
        return 1;
    }
    return 0;
}
