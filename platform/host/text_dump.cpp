// Text dumps of the 80 x 25 colour text buffer and the line of the mode, for key scripts.
#include "platform/host/text_dump.h"

#include <cstdio>

#include "platform/display_output.h"

namespace {

bool write_file(const std::string& file, const std::string& text)
{
    FILE* out = std::fopen(file.c_str(), "wb");
    // An empty text counts as written, since zero bytes are asked for and zero are reported.
    bool written = out != nullptr && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // Buffered bytes may reach the disk only at the close, so a failure there also makes the write
    // a failure. The file is closed even when fwrite fell short.
    if (out != nullptr && std::fclose(out) != 0)
        written = false;
    if (!written)
        std::fprintf(stderr, "lumo: cannot write %s\n", file.c_str());
    return written;
}

} // namespace

// The code's size picks one, two or three bytes, the later ones carrying six bits each. 0xE9
// becomes C3 A9, and 0x2580 becomes E2 96 80. Larger codes than the three-byte form holds are not
// handled, so callers must keep to 0xFFFF and below.
void put_utf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | code >> 6);
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xE0 | code >> 12);
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

bool write_text_dump(const std::string& file)
{
    const uint8_t* cells = text_buffer();
    std::string text;
    for (int row = 0; row < TEXT_ROWS; ++row) {
        for (int col = 0; col < TEXT_COLUMNS; ++col)
            put_utf8(text, cp437_to_unicode(cells[(row * TEXT_COLUMNS + col) * 2]));
        text += '\n';
    }
    return write_file(file, text);
}

bool write_attribute_dump(const std::string& file)
{
    const uint8_t* cells = text_buffer();
    std::string text;
    // Two digits and the terminating zero need three bytes.
    char hex[4];
    for (int row = 0; row < TEXT_ROWS; ++row) {
        for (int col = 0; col < TEXT_COLUMNS; ++col) {
            // The attribute is the odd byte of each pair, after the character that write_text_dump
            // takes. The padding keeps columns aligned: 7 is written as "07".
            std::snprintf(hex, sizeof hex, "%02X", cells[(row * TEXT_COLUMNS + col) * 2 + 1]);
            if (col > 0)
                text += ' ';
            text += hex;
        }
        text += '\n';
    }
    return write_file(file, text);
}

bool write_mode_line(const std::string& file)
{
    return write_file(file, screen_mode_name() + "\n");
}
