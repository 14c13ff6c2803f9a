#include "platform/host/gif_scan.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t SCREEN_DESCRIPTOR_SIZE = 13; // signature, sizes, flags, background, aspect
constexpr size_t IMAGE_DESCRIPTOR_SIZE = 9;   // after the separator
constexpr uint8_t TABLE_PRESENT = 0x80;
constexpr uint8_t TABLE_SIZE_BITS = 0x07;
constexpr int IMAGE_SEPARATOR = 0x2C;
constexpr int EXTENSION_INTRODUCER = 0x21;
constexpr int TRAILER = 0x3B;
constexpr int GRAPHIC_CONTROL_LABEL = 0xF9;

// Skips n bytes; false when the file ends first.
bool skip(FILE* in, long n)
{
    uint8_t chunk[256];
    while (n > 0) {
        size_t want = n < long(sizeof chunk) ? size_t(n) : sizeof chunk;
        if (std::fread(chunk, 1, want, in) != want)
            return false;
        n -= long(want);
    }
    return true;
}

// Skips a colour table of the size the flags give, when they say there is one.
bool skip_table(FILE* in, uint8_t flags)
{
    return !(flags & TABLE_PRESENT) || skip(in, 3L << ((flags & TABLE_SIZE_BITS) + 1));
}

// Skips data sub-blocks up to and with their zero-length terminator.
bool skip_sub_blocks(FILE* in)
{
    for (;;) {
        int length = std::fgetc(in);
        if (length == EOF)
            return false;
        if (length == 0)
            return true;
        if (!skip(in, length))
            return false;
    }
}

uint16_t word_at(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

// Walks the blocks after the screen descriptor and its table.
void scan_blocks(FILE* in, GifScan& scan)
{
    bool controlled = false;        // a graphic control extension since the last image
    bool delay_before_next = false; // an image with one has been read
    for (;;) {
        int block = std::fgetc(in);
        if (block == EOF || block == TRAILER)
            break;
        if (block == EXTENSION_INTRODUCER) {
            int label = std::fgetc(in);
            controlled = controlled || label == GRAPHIC_CONTROL_LABEL;
            if (label == EOF || !skip_sub_blocks(in)) {
                scan.ends_early = true;
                return;
            }
            continue;
        }
        if (block != IMAGE_SEPARATOR)
            break; // not GIF: the program's decoder gives its own reason
        uint8_t descriptor[IMAGE_DESCRIPTOR_SIZE];
        if (std::fread(descriptor, 1, sizeof descriptor, in) != sizeof descriptor ||
            !skip_table(in, descriptor[8]) || std::fgetc(in) == EOF || !skip_sub_blocks(in)) {
            scan.ends_early = true;
            return;
        }
        ++scan.images;
        scan.animated = scan.animated || (scan.gif89 && delay_before_next);
        delay_before_next = delay_before_next || controlled;
        controlled = false;
    }
    scan.ends_early = scan.images == 0;
}

} // namespace

bool scan_gif(const std::string& path, GifScan& scan)
{
    scan = GifScan{};
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return false;
    uint8_t header[SCREEN_DESCRIPTOR_SIZE];
    bool whole_header = std::fread(header, 1, sizeof header, in) == sizeof header;
    if (whole_header &&
        (std::memcmp(header, "GIF87a", 6) == 0 || std::memcmp(header, "GIF89a", 6) == 0)) {
        scan.is_gif = true;
        scan.gif89 = header[4] == '9';
        scan.width = word_at(header + 6);
        scan.height = word_at(header + 8);
        if (skip_table(in, header[10]))
            scan_blocks(in, scan);
        else
            scan.ends_early = true;
    }
    std::fclose(in);
    return true;
}
