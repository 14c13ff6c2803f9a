// The encoder's string table finds every string it holds: the codes it sends are exactly those
// of a plain greedy LZW encoder over an ordered map, whatever the pixels. A string that the table
// failed to find would still decode, but as a longer, different stream.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/runtime_library.h"
#include "tests/support/gif_builder.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/painted_screen.h"
#include "tests/support/screen_fixture.h"
#include "writers/gif_encoder.h"

namespace {

struct PixelRun {
    const char* what;
    uint16_t code_size;
    Bytes pixels;
};

Bytes noise(size_t count, uint32_t colours, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes out(count);
    for (uint8_t& v : out)
        v = uint8_t(random() % colours);
    return out;
}

// Long runs of colour 0 make the key (prefix 0, pixel 0) and strings of one colour many codes
// deep; the stripes repeat a few strings over and over.
Bytes runs_and_stripes(size_t count)
{
    Bytes out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = (i / 5000) % 2 ? uint8_t(i % 7 * 31) : 0;
    return out;
}

std::vector<PixelRun> pixel_runs()
{
    return {
        {"noise_256_colours_many_full_tables", 8, noise(300000, 256, 1)},
        {"noise_16_colours", 4, noise(200000, 16, 2)},
        {"noise_2_colours", 2, noise(200000, 2, 3)},
        {"runs_of_0_and_stripes", 8, runs_and_stripes(200000)},
    };
}

// Greedy LZW over a map: a new string takes the next code, and the table starts again with a
// clear code as soon as code 4095 has been given out.
std::vector<uint16_t> greedy_codes(const Bytes& pixels, uint16_t code_size)
{
    const uint16_t clear = uint16_t(1 << code_size);
    std::vector<uint16_t> codes{clear};
    std::map<std::pair<uint16_t, uint8_t>, uint16_t> table;
    uint16_t next = clear + 2;
    int current = -1;
    for (uint8_t pixel : pixels) {
        if (current < 0) {
            current = pixel;
            continue;
        }
        auto found = table.find({uint16_t(current), pixel});
        if (found != table.end()) {
            current = found->second;
            continue;
        }
        table[{uint16_t(current), pixel}] = next++;
        codes.push_back(uint16_t(current));
        current = pixel;
        if (next == LZW_TABLE_CODES) {
            codes.push_back(clear);
            table.clear();
            next = clear + 2;
        }
    }
    codes.push_back(uint16_t(current));
    codes.push_back(clear + 1);
    return codes;
}

// The tables the encoder may search: the near block, or the far tables with their pair table.
enum TableKind { NEAR_TABLE, FAR_TABLES };

// The code data of the encoder, sub-blocks joined, for the pixels handed over in pieces of
// varying length, as lines of a picture are. Far tables start out full of old bytes, as a DOS
// block may.
Bytes encoded(const PixelRun& run, TableKind kind)
{
    InScratchDirectory dir("gif_string_table");
    boot_machine();
    std::vector<uint8_t> near(GIF_NEAR_SIZE);
    WriterState state{};
    state.near_buffer = near.data();
    state.near_size = GIF_NEAR_SIZE;
    state.output_file = stream_open("CODES.BIN", "wb");
    LzwStringTable table{};
    std::vector<LzwFarTables> far(1);
    memset(far.data(), 0xA5, sizeof far[0]);
    LzwEncoder enc{};
    if (kind == FAR_TABLES)
        lzw_start_far(enc, state, far[0], run.code_size);
    else
        lzw_start(enc, state, table, run.code_size);
    EXPECT_EQ(lzw_emit(enc, enc.clear_code), 0);
    bool have_prefix = false;
    uint16_t prefix = 0;
    for (size_t at = 0, piece = 1; at < run.pixels.size(); at += piece, piece = piece * 7 % 1999) {
        const uint32_t count = uint32_t(std::min(piece, run.pixels.size() - at));
        EXPECT_EQ(lzw_encode_pixels(enc, &run.pixels[at], count, have_prefix, prefix), 0);
    }
    EXPECT_EQ(lzw_finish(enc, have_prefix, prefix), 0);
    stream_close(state.output_file);
    const std::vector<uint8_t> file = file_bytes("CODES.BIN");
    Bytes data;
    size_t at = 0;
    while (at < file.size() && file[at] != 0) {
        const size_t length = file[at++];
        data.insert(data.end(), file.begin() + long(at), file.begin() + long(at + length));
        at += length;
    }
    return data;
}

class StringTable : public testing::TestWithParam<PixelRun> {};

// The 256-colour noise fills the table more than the fifteen times after which the pair
// entries' generations wrap.
TEST_P(StringTable, SendsTheCodesOfAGreedyEncoder)
{
    const PixelRun& run = GetParam();
    const Bytes expected =
        pack_codes(greedy_codes(run.pixels, run.code_size), uint8_t(run.code_size));
    for (TableKind kind : {NEAR_TABLE, FAR_TABLES}) {
        SCOPED_TRACE(kind == FAR_TABLES ? "far tables" : "near table");
        const Bytes data = encoded(run, kind);
        // The closing zero code may add one byte of zeros behind the end code.
        ASSERT_GE(data.size(), expected.size());
        ASSERT_LE(data.size(), expected.size() + 1);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), data.begin()));
        if (data.size() > expected.size()) {
            EXPECT_EQ(data.back(), 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pixels, StringTable, testing::ValuesIn(pixel_runs()),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
