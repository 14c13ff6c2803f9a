#include "writers/targa.h"

#include "base/messages.h"
#include "base/picture_state.h"
#include "platform/runtime_library.h"
#include "writers/picture_lines.h"
#include "writers/writer.h"

constexpr uint16_t TARGA_NEAR_SIZE = 32010;
constexpr uint16_t TARGA_HEADER_SIZE = 18;
constexpr uint8_t TARGA_TRUE_COLOUR = 2; // uncompressed, no colour map
constexpr uint8_t TARGA_PIXEL_BITS = 16;

// Header bytes 17: no attribute bits, and the first row in the file is the picture's bottom line.
static void build_targa_header(uint8_t* header, uint16_t width, uint16_t height)
{
    for (uint16_t i = 0; i < TARGA_HEADER_SIZE; ++i)
        header[i] = 0;
    header[2] = TARGA_TRUE_COLOUR;
    header[12] = low_byte(width);
    header[13] = high_byte(width);
    header[14] = low_byte(height);
    header[15] = high_byte(height);
    header[16] = TARGA_PIXEL_BITS;
}

// Bits 14-10 red, 9-5 green, 4-0 blue, each the top 5 bits of the 8-bit component; bit 15 clear.
uint16_t targa_pixel(const uint8_t* rgb)
{
    return uint16_t((rgb[0] >> 3) << 10 | (rgb[1] >> 3) << 5 | rgb[2] >> 3);
}

static int16_t write_targa(WriterState& state, uint8_t* line, uint16_t* words)
{
    const uint16_t width = picture.fit_width;
    const uint16_t height = picture_line_count();
    uint8_t header[TARGA_HEADER_SIZE];
    build_targa_header(header, width, height);
    if (stream_write(state.output_file, header, TARGA_HEADER_SIZE) != TARGA_HEADER_SIZE)
        return ERR_FILE;
    if (!picture.mode_256)
        ega_to_rgb(picture.palette);

    for (uint16_t y = height; y-- > 0;) {
        read_picture_pixels(y, line);
        for (uint16_t x = 0; x < width; ++x)
            words[x] = targa_pixel(&picture.palette[3 * line[x]]);
        if (put_words(state, words, width, PUT_WORDS_LIMIT) < 0)
            return ERR_FILE;
    }
    if (flush_words(state) < 0)
        return ERR_FILE;
    return 0;
}

int16_t save_targa(const char* base_name)
{
    // The line as read back, then one line of 16-bit pixels on an even offset.
    const uint32_t line_size = (picture_line_size() + 1u) & ~1u;
    uint8_t* line = static_cast<uint8_t*>(near_malloc(line_size + 2u * picture.fit_width));
    if (!line)
        return ERR_MEMORY;
    uint16_t* words = reinterpret_cast<uint16_t*>(line + line_size);

    WriterState state{};
    int16_t status = writer_open(state, base_name, ".TGA", TARGA_NEAR_SIZE, "Targa 16");
    if (status >= 0)
        status = write_targa(state, line, words);
    near_free(line);
    writer_end(state, status);
    return 0;
}
