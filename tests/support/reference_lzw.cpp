/*
 * Turns GIF LZW image data into rows of colour indexes. The sub-blocks are first joined into one
 * run of bytes, so that codes can cross block borders. The main loop then reads one code at a
 * time, spells its string through the prefix links and cuts the pixels into rows. Code width, next
 * free entry and previous code move together and start again at a clear code.
 */
#include "tests/support/reference_lzw.h"

#include <algorithm>

namespace {

constexpr uint32_t TABLE_SIZE = 4096;
constexpr uint32_t MAX_CODE_WIDTH = 12;

// The image's sub-blocks joined; `ended` when a zero count closed them before the file ended.
Bytes join_sub_blocks(const Bytes& data, bool* ended)
{
    Bytes joined;
    size_t at = 1;
    *ended = false;
    while (at < data.size()) {
        size_t count = data[at++];
        if (count == 0) {
            *ended = true;
            break;
        }
        // A count that reaches past the end of the file is cut to the bytes that are left.
        size_t take = std::min(count, data.size() - at);
        joined.insert(joined.end(), data.begin() + long(at), data.begin() + long(at + take));
        at += take;
    }
    return joined;
}

} // namespace

ReferenceImage reference_lzw_decode(const Bytes& data, uint16_t image_width, int16_t written_width)
{
    ReferenceImage out;
    out.result = written_width;
    if (data.empty())
        return out;
    const uint32_t code_size = data[0];
    if (code_size < 2 || code_size > 9) {
        // A code size of 12, for example, gives 900Ch.
        out.result = int16_t(0x9000 | code_size);
        return out;
    }
    bool zero_count = false;
    const Bytes bytes = join_sub_blocks(data, &zero_count);

    const uint32_t clear = 1u << code_size;
    std::vector<uint16_t> prefix(TABLE_SIZE);
    std::vector<uint8_t> suffix(TABLE_SIZE);
    for (uint32_t root = 0; root < clear; ++root)
        suffix[root] = uint8_t(root < 256 ? root : 0);

    Bytes row, last(image_width, 0);
    auto put = [&](const Bytes& string) {
        for (uint8_t pixel : string) {
            // With a width of 0 the row size would never match after a push, and the row would
            // only grow.
            if (image_width == 0)
                return;
            row.push_back(pixel);
            if (row.size() == image_width) {
                out.rows.push_back(row);
                last = row;
                row.clear();
            }
        }
    };
    auto keep_partial_row = [&] {
        if (row.empty())
            return;
        // A row of 8 with 5 pixels read takes pixels 5 to 7 from the row above it.
        row.insert(row.end(), last.begin() + long(row.size()), last.end());
        out.rows.push_back(row);
    };
    auto spell = [&](uint32_t code) {
        Bytes string;
        // A prefix is a lower code than its entry, so the walk ends at a root.
        for (; code >= clear; code = prefix[code])
            string.push_back(suffix[code]);
        string.push_back(suffix[code]);
        std::reverse(string.begin(), string.end());
        return string;
    };

    uint32_t width = code_size + 1, next_free = 0, prev = 0; // next_free 0: after a clear code
    for (size_t bit = 0;;) {
        if (bit + width > bytes.size() * 8) {
            if (!zero_count)
                keep_partial_row();
            return out;
        }
        uint32_t code = 0;
        for (uint32_t k = 0; k < width; ++k)
            code |= uint32_t(bytes[(bit + k) / 8] >> ((bit + k) % 8) & 1) << k;
        bit += width;
        if (code == clear) {
            width = code_size + 1;
            next_free = 0;
            continue;
        }
        if (next_free == 0) { // only a root may follow a clear code
            // This also refuses an end code straight after a clear: with code size 2, code 5
            // returns 8005h.
            if (code > clear) {
                out.result = int16_t(code | 0x8000);
                return out;
            }
            put(spell(code));
            prev = code;
            next_free = clear + 2;
            continue;
        }
        if (code == clear + 1) {
            keep_partial_row();
            return out;
        }
        if (code > next_free) {
            out.result = int16_t(code | 0x8000);
            return out;
        }
        // A code equal to next_free names the entry about to be made: the previous string plus its
        // own first pixel, so 1 2 becomes 1 2 1.
        Bytes string = spell(code == next_free ? prev : code);
        if (code == next_free)
            string.push_back(string[0]);
        if (next_free < TABLE_SIZE) {
            prefix[next_free] = uint16_t(prev);
            suffix[next_free] = string[0];
            ++next_free;
            // Code size 2 starts at 3 bits; once entries 6 and 7 are made, next_free is 8 and
            // codes take 4 bits.
            if (next_free == 1u << width && width < MAX_CODE_WIDTH)
                ++width;
        }
        put(string);
        prev = code;
    }
}
