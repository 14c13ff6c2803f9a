// The screen as an 8-bit RGB PNG through libpng.
#include "platform/host/screenshot.h"

#include <png.h>

#include <cstdio>
#include <vector>

#include "platform/display_output.h"

namespace {

// libpng reports failures by longjmp to the setjmp here; nothing set after it is used later.
bool encode(png_structp png, png_infop info, FILE* out, const ScreenImage& image,
            std::vector<png_byte>& row)
{
    // A nonzero value means a libpng call below failed and jumped back here. `row` belongs to the
    // caller, so the jump skips no destructor of it.
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_init_io(png, out);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        // Rows lie end to end without padding, so row y starts at y * width.
        const uint32_t* pixel = &image.pixels[size_t(y) * size_t(image.width)];
        for (int x = 0; x < image.width; ++x) {
            // The casts keep the low 8 bits: 0x123456 is stored as 0x12, 0x34, 0x56.
            row[size_t(x) * 3] = png_byte(pixel[x] >> 16);
            row[size_t(x) * 3 + 1] = png_byte(pixel[x] >> 8);
            row[size_t(x) * 3 + 2] = png_byte(pixel[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    return true;
}

} // namespace

bool write_screen_png(const std::string& file)
{
    ScreenImage image;
    render_screen(image);
    // Checked before the file is opened, so a missing screen does not empty an existing file. It
    // also keeps the pixel reads in encode within the buffer.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < size_t(image.width) * size_t(image.height)) {
        std::fprintf(stderr, "lumo: no screen to write to %s\n", file.c_str());
        return false;
    }
    FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "lumo: cannot write %s\n", file.c_str());
        return false;
    }
    // With no handlers given, libpng's default one prints the error and jumps to encode's setjmp.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(size_t(image.width) * 3);
    bool written = png != nullptr && info != nullptr && encode(png, info, out, image, row);
    // Reached after success and failure alike; whichever struct was not created is passed as null.
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // Closing flushes what stdio still buffers, so a full disk may show only here.
    if (std::fclose(out) != 0)
        written = false;
    if (!written)
        std::fprintf(stderr, "lumo: cannot write %s\n", file.c_str());
    return written;
}
