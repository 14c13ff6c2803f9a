/*
 * Makes the input of the user interface tests and reads back what a run leaves. Pictures are
 * written as GIFs with one colour per row, runs get the headless and key options ahead of the
 * caller's arguments, and the dumps and shots are turned into rows that a test can index by screen
 * position.
 */
#include "tests/support/ui_fixtures.h"

#include <fstream>
#include <sstream>

#include "tests/support/gif_builder.h"

void write_row_picture(const std::string& path, int width, int height, int colours, int first)
{
    GifFile gif;
    gif.width = uint16_t(width);
    gif.height = uint16_t(height);
    gif.global_table = spread_table(colours);
    GifImage image;
    image.width = uint16_t(width);
    image.height = uint16_t(height);
    image.pixels.resize(size_t(width) * size_t(height));
    // With 16 colours and first 3, row 0 has colour 3 and row 13 colour 0; the colours repeat
    // after 16 rows, so a row is known only within such a group.
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            image.pixels[size_t(y) * size_t(width) + size_t(x)] = uint8_t((y + first) % colours);
    gif.images = {image};
    write_bytes(path, make_gif(gif));
}

LumoRun run_with_keys(const std::string& dir, const std::string& keys,
                      const std::vector<std::string>& args)
{
    std::vector<std::string> all = {"--headless", "--keys", keys};
    all.insert(all.end(), args.begin(), args.end());
    return run_lumo(all, dir);
}

std::vector<std::string> read_text_dump(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::string row;
        for (size_t i = 0; i < line.size(); i++) {
            unsigned char c = static_cast<unsigned char>(line[i]);
            // One character comes out for each UTF-8 sequence, so an index into the row is the
            // screen column.
            if (c < 0x80) {
                row += char(c);
            } else if ((c & 0xC0) == 0xC0) {
                row += '?'; // the first byte of a UTF-8 sequence; its tail is skipped
            }
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::vector<uint8_t>> read_attr_dump(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::vector<uint8_t>> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream cells(line);
        std::vector<uint8_t> row;
        std::string cell;
        // The cells are hexadecimal and parted by blanks: 1f is stored as 31. Text that is no
        // number makes stoi throw.
        while (cells >> cell)
            row.push_back(uint8_t(std::stoi(cell, nullptr, 16)));
        rows.push_back(row);
    }
    return rows;
}

bool read_shot(const std::string& path, ScreenImage& image)
{
    return read_png(path, image);
}

std::vector<uint32_t> shot_row(const std::string& path, int y)
{
    ScreenImage image;
    if (!read_png(path, image) || y < 0 || y >= image.height)
        return {};
    // Pixels are stored row after row: in a shot 320 wide, row 2 starts at index 640.
    auto begin = image.pixels.begin() + std::ptrdiff_t(y) * image.width;
    return std::vector<uint32_t>(begin, begin + image.width);
}
