// A plain GIF LZW encoder: a map of (prefix, byte) strings, and codes packed at the widths the
// decoder follows.
#include "tests/support/lzw_encoder.h"

#include <map>
#include <utility>

// current is the code of the longest string matched so far, or -1 before the first pixel. Pixels 1
// 1 1 at code size 2 give 4 (clear), 1, 6, 5 (end), since the pair 1 1 became code 6. Pixels must
// be below the clear code.
std::vector<uint16_t> lzw_codes(const Bytes& pixels, uint8_t code_size, bool clear_when_full)
{
    const int clear = 1 << code_size;
    std::vector<uint16_t> codes{uint16_t(clear)};
    std::map<std::pair<int, uint8_t>, int> table;
    int next_free = clear + 2;
    int current = -1;
    for (uint8_t pixel : pixels) {
        if (current < 0) {
            current = pixel;
            continue;
        }
        auto found = table.find({current, pixel});
        if (found != table.end()) {
            current = found->second;
            continue;
        }
        codes.push_back(uint16_t(current));
        if (next_free < 4096)
            table[{current, pixel}] = next_free++;
        else if (clear_when_full) {
            // The clear follows the code just sent, and the pending pixel starts the first string
            // of the new table.
            codes.push_back(uint16_t(clear));
            table.clear();
            next_free = clear + 2;
        }
        current = pixel;
    }
    if (current >= 0)
        codes.push_back(uint16_t(current));
    codes.push_back(uint16_t(clear + 1));
    return codes;
}

Bytes pack_codes(const std::vector<uint16_t>& codes, uint8_t code_size)
{
    const int clear = 1 << code_size;
    int width = code_size + 1;
    int next_free = clear + 2;
    bool first = true;
    Bytes out;
    uint32_t bits = 0;
    int held = 0;
    for (uint16_t code : codes) {
        // Codes fill bytes from the low bit up: 4 1 6 5 at 3 bits pack to 8C 0B. At most 7 + 12
        // bits are held.
        bits |= uint32_t(code & ((1 << width) - 1)) << held;
        held += width;
        while (held >= 8) {
            out.push_back(uint8_t(bits));
            bits >>= 8;
            held -= 8;
        }
        if (code == clear) {
            width = code_size + 1;
            next_free = clear + 2;
            first = true;
        } else if (code == clear + 1) {
            continue;
        } else if (first) {
            // A decoder adds no entry for the first code after a clear, so next_free stays put.
            first = false;
        } else if (next_free < 4096) {
            ++next_free;
            // At code size 2 the third code after a clear brings next_free to 8, so the fourth is
            // written with 4 bits.
            if (next_free == (1 << width) && width < 12)
                ++width;
        }
    }
    if (held > 0)
        out.push_back(uint8_t(bits));
    return out;
}
