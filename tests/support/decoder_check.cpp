/*
 * Wraps raw LZW image data in a small GIF file, has the program show it, and checks the result
 * code and the screen against a plain reference decoder. The results are compared first and the
 * pixels only when they agree. Reference values go through picture.pixel_map before the
 * comparison, because the screen holds mapped values. The screen limits and the mapping are read
 * from the global picture state after show_picture has run.
 */
#include "tests/support/decoder_check.h"

#include <algorithm>
#include <cstdio>

#include "base/picture_state.h"
#include "loader/show_picture.h"
#include "tests/support/reference_lzw.h"

namespace {

constexpr uint8_t IMAGE_SEPARATOR = 0x2C;
constexpr uint8_t INTERLACED = 0x40;

constexpr uint8_t TRAILER = 0x3B;

// Where the image's sub-blocks end: past their zero count, or at the end of the bytes.
size_t data_end(const Bytes& data)
{
    // Each step skips a count byte and the bytes it announces: for 2, a, b, 0, 9 the position goes
    // from 0 to 3, finds the zero and gives 4. A count that runs past the data gives the data's
    // size.
    size_t at = 0;
    while (at < data.size() && data[at] != 0)
        at += 1 + data[at];
    return at < data.size() ? at + 1 : data.size();
}

void put_word(Bytes& to, uint16_t value)
{
    to.push_back(uint8_t(value));
    to.push_back(uint8_t(value >> 8));
}

std::string pixel_difference(int x, int y, int expected, int shown)
{
    char text[96];
    snprintf(text, sizeof text, "pixel (%d, %d): expected %d, shown %d", x, y, expected, shown);
    return text;
}

} // namespace

Bytes decode_input_file(const DecodeInput& input)
{
    // Only the table size is clamped; the code size byte goes into the file unchanged, so sizes
    // outside 2 to 8 still reach the decoder.
    const int table_bits = std::clamp(int(input.code_size), 2, 8);
    Bytes file = {'G', 'I', 'F', '8', '7', 'a'};
    put_word(file, input.width);
    put_word(file, input.height);
    // Bit 7 announces the global table, and bits 4-6 and 0-2 both hold the bit count less one: 4
    // bits give 0xB3.
    file.push_back(uint8_t(0x80 | (table_bits - 1) << 4 | (table_bits - 1)));
    file.push_back(0); // background
    file.push_back(0); // aspect
    Bytes table = grey_table(1 << table_bits);
    file.insert(file.end(), table.begin(), table.end());
    file.push_back(IMAGE_SEPARATOR);
    put_word(file, 0);
    put_word(file, 0);
    put_word(file, input.width);
    put_word(file, input.height);
    file.push_back(input.interlaced ? INTERLACED : 0);
    file.push_back(input.code_size);
    const size_t end = data_end(input.data);
    file.insert(file.end(), input.data.begin(), input.data.begin() + long(end));
    // When bytes follow the image's zero count, the trailer takes their place.
    if (end < input.data.size())
        file.push_back(TRAILER);
    return file;
}

std::string compare_with_reference(const DecodeInput& input, const std::string& host_path,
                                   bool through_memory)
{
    write_bytes(host_path, decode_input_file(input));
    const std::string path = dos_path(host_path);
    picture.zoom = 0;
    int16_t result = show_picture(path.c_str(), through_memory ? SHOW_TO_MEMORY : SHOW_DIRECT);
    const int screen_width = through_memory ? picture.fit_width : picture.view_width;
    const int screen_height = through_memory ? picture.fit_height : picture.max_lines;
    const int16_t written_width = int16_t(std::min<int>(input.width, screen_width));

    // The reference expects the code size byte in front of the sub-blocks.
    Bytes data(1, input.code_size);
    data.insert(data.end(), input.data.begin(), input.data.end());
    ReferenceImage reference = reference_lzw_decode(data, input.width, written_width);
    if (result != reference.result) {
        char text[64];
        snprintf(text, sizeof text, "result %d, the reference's %d", result, reference.result);
        return text;
    }
    if (through_memory) {
        if (result < 0)
            return ""; // the far picture is given up, nothing is drawn
        // The memory route needs this second call to put the stored picture on the screen.
        if (show_picture("", SHOW_FROM_MEMORY) != 0)
            return "SHOW_FROM_MEMORY failed";
    }

    // The reference's rows where the program puts them, through its colour mapping.
    const int width = std::min(input.width + 1, screen_width);
    const int height = std::min(input.height + 1, screen_height);
    // Starting from zeros means that the extra column and row, and rows the reference never
    // reached, must be 0 on the screen.
    Bytes expected(size_t(width) * size_t(height), 0);
    const std::vector<int> order = interlace_order(input.height);
    const size_t rows = std::min(reference.rows.size(), size_t(input.height));
    for (size_t k = 0; k < rows; ++k) {
        int y = input.interlaced ? order[k] : int(k);
        for (int x = 0; y < height && x < std::min<int>(width, input.width); ++x)
            expected[size_t(y) * size_t(width) + size_t(x)] =
                picture.pixel_map[reference.rows[k][size_t(x)]];
    }
    const Bytes shown = screen_indexes(width, height);
    for (size_t i = 0; i < expected.size(); ++i)
        if (shown[i] != expected[i])
            return pixel_difference(int(i % size_t(width)), int(i / size_t(width)), expected[i],
                                    shown[i]);
    return "";
}
