/*
 * Tests the GIF writer at two levels: whole saves through save_gif, and the LZW encoder alone. A
 * whole save starts from a painted picture; its file is taken apart here byte by byte and also
 * read by other GIF decoders and by the program's own show_picture. For a closer look, image_data
 * joins the sub-blocks and decode_stream turns them into pixels, noting code widths around each
 * clear code. The encoder tests run on EncoderRig in a fixed order: lzw_start, codes or pixels,
 * lzw_finish, then written(), which closes the file before reading it. The failure tests look at
 * what stays on disk and which scripted key is left over.
 */
#include "writers/gif_encoder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/picture_state.h"
#include "loader/show_picture.h"
#include "platform/machine.h"
#include "tests/support/gif_builder.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/screen_fixture.h"

namespace {

// The codes of an LZW data stream as a GIF decoder reads them: the width grows when the
// decoder's next free code reaches 2^width; a clear code starts again. Also the pixels.
struct DecodedStream {
    // Set only when the end code is read. A stream that runs out of bits or holds an impossible
    // code leaves it false, with the pixels decoded so far.
    bool ok = false;
    std::vector<uint8_t> pixels;
    std::vector<uint16_t> clear_widths;   // width each clear code was read with
    std::vector<uint16_t> table_at_clear; // the decoder's next free code at each clear
    std::vector<uint16_t> width_after_clear;
};

DecodedStream decode_stream(const std::vector<uint8_t>& data, uint16_t code_size)
{
    DecodedStream out;
    // With code size 8 the clear code is 256, the end code 257 and the first free code 258.
    const uint16_t clear = uint16_t(1 << code_size), end = clear + 1;
    std::vector<std::vector<uint8_t>> table;
    auto reset = [&] {
        // Two empty entries hold the places of the clear and end codes, so that table.size() is
        // the decoder's next free code.
        table.assign(clear + 2, {});
        for (uint16_t i = 0; i < clear; ++i)
            table[i] = {uint8_t(i)};
    };
    reset();
    uint16_t width = code_size + 1;
    uint32_t bit = 0;
    int previous = -1;
    bool after_clear = false;
    while (bit + width <= data.size() * 8) {
        uint16_t code = 0;
        // The first bit read is the code's lowest. From byte 0x8C, 3-bit codes come out as 4, then
        // 1, and the last two bits begin the next code.
        for (uint16_t k = 0; k < width; ++k, ++bit)
            if (data[bit / 8] >> (bit % 8) & 1)
                code |= uint16_t(1 << k);
        if (after_clear) {
            out.width_after_clear.push_back(width);
            after_clear = false;
        }
        if (code == clear) {
            // Width and table size are noted before the reset wipes them.
            out.clear_widths.push_back(width);
            out.table_at_clear.push_back(uint16_t(table.size()));
            reset();
            width = code_size + 1;
            // The first code after a clear has no string before it, so it adds no entry. This is
            // why the decoder stays one entry behind the encoder.
            previous = -1;
            after_clear = true;
            continue;
        }
        if (code == end) {
            out.ok = true;
            return out;
        }
        std::vector<uint8_t> entry;
        // A code equal to table.size() names the string the encoder made in its last step, which
        // can only be the previous string plus its own first pixel. After codes 4 and 1 at code
        // size 2, code 6 arrives while the table has 6 entries and stands for 1, 1.
        if (code < table.size() && !table[code].empty())
            entry = table[code];
        else if (code == table.size() && previous >= 0)
            entry = table[previous], entry.push_back(table[previous][0]);
        else
            return out;
        out.pixels.insert(out.pixels.end(), entry.begin(), entry.end());
        // The new entry is the previous string plus the first pixel of this one. A full table
        // takes no more entries, and only a clear code empties it.
        if (previous >= 0 && table.size() < LZW_TABLE_CODES) {
            std::vector<uint8_t> added = table[previous];
            added.push_back(entry[0]);
            table.push_back(added);
        }
        previous = code;
        // At 9 bits the codes reach 511, so the width becomes 10 as soon as the table holds 512
        // entries. At the maximum width it stays.
        if (table.size() == (1u << width) && width < LZW_MAX_WIDTH)
            ++width;
    }
    return out;
}

// The image data of a GIF file: the code size and the sub-blocks joined, with their lengths.
struct ImageData {
    uint16_t code_size = 0;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> block_lengths;
    size_t end = 0; // offset just past the block terminator
};

// Expects the offset of the code size byte, which comes just before the first sub-block. Each
// sub-block is a length byte and that many data bytes; a length of 0 ends the list.
ImageData image_data(const std::vector<uint8_t>& file, size_t at)
{
    ImageData d;
    d.code_size = file.at(at++);
    while (at < file.size() && file[at] != 0) {
        const uint8_t length = file[at++];
        d.block_lengths.push_back(length);
        d.bytes.insert(d.bytes.end(), file.begin() + long(at), file.begin() + long(at + length));
        at += length;
    }
    d.end = at + 1;
    return d;
}

// The colour count is what the picture state claims, while pattern_colours is how many values are
// painted. Keeping them apart allows cases where the claim is missing or too small.
struct GifCase {
    const char* what;
    PaintedMode mode;
    uint16_t width, height;
    uint16_t color_count;
    uint16_t pattern_colours;
    bool interlaced;
    uint8_t screen_flags; // header byte 10
    uint16_t code_size;
};
// The low three bits n of the flags byte give a table of 2 << n colours: 0x97 means 256, 0x93
// means 16, 0x90 means 2. The LZW code size is the bits per pixel but at least 2, hence 2 for two
// colours. With a count of 0 the highest value, 11, decides and needs 4 bits.
const GifCase GIF_CASES[] = {
    {"256 colours", VGA_320, 320, 200, 256, 256, false, 0x97, 8},
    {"256 colours interlaced", VGA_320, 320, 200, 256, 256, true, 0x97, 8},
    {"800 x 600, the table fills again and again", VGA_800, 800, 600, 256, 256, false, 0x97, 8},
    {"interlaced, 5 lines", VGA_320, 33, 5, 256, 256, true, 0x97, 8},
    {"interlaced, 3 lines", VGA_320, 17, 3, 256, 256, true, 0x97, 8},
    {"two colours", VGA_320, 320, 200, 2, 2, false, 0x90, 2},
    {"16-colour mode, 256-colour picture", EGA_640, 640, 480, 256, 16, false, 0x93, 4},
    {"16-colour mode, 4-colour picture", EGA_640, 100, 50, 4, 4, true, 0x91, 2},
    {"no colour table: bits for the highest value", VGA_320, 64, 40, 0, 12, false, 0x93, 4},
    {"values beyond the colour count", VGA_320, 64, 40, 4, 256, false, 0x97, 8},
};

class GifSave : public testing::TestWithParam<GifCase> {};

TEST_P(GifSave, WritesTheHeaderAndThePictureAsReadersSeeIt)
{
    const GifCase& c = GetParam();
    InScratchDirectory dir("gif_save");
    const PixelPattern pattern = mixed_pattern(c.pattern_colours);
    show_painted_picture(c.mode, c.width, c.height, pattern);
    // Set after the painting, so that the case's own count is the one save_gif sees.
    picture.color_count = c.color_count;
    set_key_script("X");
    ASSERT_EQ(save_gif("PIC", c.interlaced), 0);
    EXPECT_EQ(console_getch(), 'X'); // a successful save does not wait

    const std::vector<uint8_t> file = file_bytes("PIC.GIF");
    ASSERT_GT(file.size(), 13u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF87a");
    // Sizes are stored low byte first: 320 is 0x40, 0x01.
    EXPECT_EQ(file[6] | file[7] << 8, c.width);
    EXPECT_EQ(file[8] | file[9] << 8, c.height);
    EXPECT_EQ(file[10], c.screen_flags);
    const size_t colours = size_t(2) << (c.screen_flags & 7);
    for (size_t i = 0; i < colours && i < 16; ++i) {
        uint8_t rgb[3];
        shown_colour(uint8_t(i), rgb);
        if (c.mode.mode_256 || i < 16) {
            EXPECT_EQ(std::vector<uint8_t>(file.begin() + long(13 + 3 * i),
                                           file.begin() + long(16 + 3 * i)),
                      std::vector<uint8_t>(rgb, rgb + 3))
                << "colour " << i;
        }
    }
    // The image descriptor follows the 13 header bytes and the colour table, at 13 + 768 = 781 for
    // 256 colours. It is 10 bytes long, so the code size byte is at descriptor + 10.
    const size_t descriptor = 13 + 3 * colours;
    ASSERT_GT(file.size(), descriptor + 11);
    EXPECT_EQ(file[descriptor], ',');
    EXPECT_EQ(file[descriptor + 9], (c.screen_flags & 7) | (c.interlaced ? 0x40 : 0));
    const ImageData data = image_data(file, descriptor + 10);
    EXPECT_EQ(data.code_size, c.code_size);
    // Just one byte, the closing semicolon, may follow the block terminator.
    EXPECT_EQ(data.end + 1, file.size());
    EXPECT_EQ(file.back(), ';');
    // Only the last sub-block may be short. Writing i + 1 < size() keeps an empty list from
    // wrapping around to a huge bound.
    for (size_t i = 0; i + 1 < data.block_lengths.size(); ++i)
        EXPECT_EQ(data.block_lengths[i], SUB_BLOCK_BYTES);

    std::vector<uint8_t> values;
    for (uint16_t y = 0; y < c.height; ++y)
        for (uint16_t x = 0; x < c.width; ++x)
            values.push_back(pattern(x, y));
    // The expected values run from the top line down, so an interlaced file matches only if its
    // lines were stored in GIF pass order. For five lines that is 0, 4, 2, 1, 3.
    const OraclePicture pillow = pillow_indexes("PIC.GIF");
    ASSERT_TRUE(pillow.ok);
    EXPECT_EQ(pillow.indexes, values);
    const OraclePicture giflib = giflib_rgb("PIC.GIF");
    ASSERT_TRUE(giflib.ok);
    const std::vector<uint8_t> rgb = shown_rgb(pattern, c.width, c.height);
    for (size_t i = 0; i < giflib.rgb.size(); ++i) {
        // Packs the colour as red, green, blue from the high byte down: 255, 128, 0 is 0xFF8000.
        const uint32_t expected = uint32_t(rgb[3 * i]) << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
        if (giflib.rgb[i] != expected) {
            ADD_FAILURE() << "pixel " << i << " reads " << std::hex << giflib.rgb[i];
            break;
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Pictures, GifSave, testing::ValuesIn(GIF_CASES));

TEST(GifSave, IsShownAgainByTheProgramsOwnDecoder)
{
    InScratchDirectory dir("gif_again");
    show_painted_picture(VGA_320, 320, 200, mixed_pattern(256));
    picture.color_count = 256;
    const std::vector<uint8_t> painted = screen_indexes(320, 200); // before the messages
    ASSERT_EQ(save_gif("PIC", true), 0);

    // Starts the machine anew, so that the picture compared below comes from the file and not from
    // the screen it was saved from.
    boot_machine();
    use_vga_modes = true;
    vga_index = 0; // the 320 x 200 mode it was saved from
    lock_mode = true;
    const std::string path = dos_path("PIC.GIF");
    ASSERT_EQ(show_picture(path.c_str(), SHOW_DIRECT), 320);
    EXPECT_EQ(screen_indexes(320, 200), painted);
}

// A random 256-colour picture fills the table many times: each full table is followed by a
// clear code, sent with 12 bits, and the codes after it start again at 9 bits.
TEST(GifSave, SendsAClearCodeAfterEachFullTable)
{
    InScratchDirectory dir("gif_full");
    // The fixed seed gives the same noise in each run. A table has room for 4096 - 258 = 3838 new
    // strings, and noise seldom repeats one, so 64000 pixels fill it many times.
    std::mt19937 random(7);
    std::vector<uint8_t> noise(320 * 200);
    for (uint8_t& v : noise)
        v = uint8_t(random());
    show_painted_picture(VGA_320, 320, 200,
                         [&](uint16_t x, uint16_t y) { return noise[size_t(y) * 320 + x]; });
    picture.color_count = 256;
    ASSERT_EQ(save_gif("NOISE", false), 0);
    const std::vector<uint8_t> file = file_bytes("NOISE.GIF");
    // Skips 13 header bytes, 768 bytes of colour table and the 10-byte descriptor.
    const ImageData data = image_data(file, 13 + 768 + 10);
    const DecodedStream stream = decode_stream(data.bytes, data.code_size);
    ASSERT_TRUE(stream.ok);
    EXPECT_EQ(stream.pixels, noise);
    ASSERT_GT(stream.clear_widths.size(), 2u);
    EXPECT_EQ(stream.clear_widths[0], 9);
    // Entry 0 is the clear code that opens the stream, before any table was filled. As the stream
    // decoded to its end code, at least one code follows each clear, so the three lists have the
    // same length.
    for (size_t i = 1; i < stream.clear_widths.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stream.clear_widths[i], 12);
        EXPECT_EQ(stream.table_at_clear[i], 4095); // one behind the encoder's 4096
        EXPECT_EQ(stream.width_after_clear[i], 9);
    }
}

// The encoder alone, over a near buffer of its own and a scratch file.
struct EncoderRig {
    // The members are ready before this body runs, so near.data() is valid. The state keeps that
    // raw pointer: near must not be resized, nor the rig copied.
    explicit EncoderRig(const std::string& dir_name) : dir(dir_name)
    {
        boot_machine();
        state.near_buffer = near.data();
        state.near_size = GIF_NEAR_SIZE;
        state.output_file = stream_open("CODES.BIN", "wb");
    }
    // Closing the file first gets buffered bytes onto the disk. Call it once, after lzw_finish.
    std::vector<uint8_t> written()
    {
        stream_close(state.output_file);
        return file_bytes("CODES.BIN");
    }
    // Declared first, so the scratch directory is set up before the other members and left after
    // them.
    InScratchDirectory dir;
    std::vector<uint8_t> near = std::vector<uint8_t>(GIF_NEAR_SIZE);
    WriterState state{};
    LzwStringTable table{};
    LzwEncoder enc{};
};

TEST(LzwEmit, FillsTwoSubBlocksExactlyWithoutAnEmptyOne)
{
    EncoderRig rig("gif_blocks");
    lzw_start(rig.enc, rig.state, rig.table, 7); // 8-bit codes: one byte each
    // The values stay below the clear code 128. With the two codes lzw_finish adds, 508 bytes fill
    // two sub-blocks of 254 exactly, the case where an empty third block could slip in.
    for (uint16_t i = 0; i < 506; ++i)
        ASSERT_EQ(lzw_emit(rig.enc, uint16_t(i % 128)), 0);
    ASSERT_EQ(lzw_finish(rig.enc, false, 0), 0); // the end code and the zero code: 508 bytes
    const std::vector<uint8_t> out = rig.written();
    ASSERT_EQ(out.size(), 2 * 255 + 2u);
    EXPECT_EQ(out[0], 254);
    EXPECT_EQ(out[255], 254);
    // The end code is the clear code 128 plus 1, 0x81. The zero code is the byte after it, and the
    // terminator follows at 510.
    EXPECT_EQ(out[255 + 253], 0x81); // the end code, last but one byte of the second block
    EXPECT_EQ(out[510], 0);
    EXPECT_EQ(out[511], ';');
}

TEST(LzwEncode, EndsATinyPictureWithTheWholeEndCode)
{
    EncoderRig rig("gif_tiny");
    lzw_start(rig.enc, rig.state, rig.table, 2);
    // lzw_start does not send the opening clear code; the caller does.
    ASSERT_EQ(lzw_emit(rig.enc, rig.enc.clear_code), 0);
    const uint8_t pixels[] = {1, 1, 1};
    // These two carry the unfinished string from one lzw_encode_pixels call to the next, and
    // lzw_finish sends what is left in them.
    bool have_prefix = false;
    uint16_t prefix = 0;
    // The first 1 becomes the prefix. The second makes the new string 1, 1: code 1 is sent and the
    // string gets code 6. The third finds that string, so 6 is the prefix left for lzw_finish.
    ASSERT_EQ(lzw_encode_pixels(rig.enc, pixels, 3, have_prefix, prefix), 0);
    ASSERT_EQ(lzw_finish(rig.enc, have_prefix, prefix), 0);
    // Codes of 3 bits, low bits first: clear 4, 1, the new string 6, end 5.
    const std::vector<uint8_t> expected = {2, 0x8C, 0x0B, 0, ';'};
    // Codes 4 and 1 and the low two bits of 6 make 0x8C; the top bit of 6 and the 5 make 0x0B.
    EXPECT_EQ(rig.written(), expected);
}

// The step that makes next_code reach 2^width and the step after it still send the old
// width; the decoder, one entry behind, widens just in time.
TEST(LzwEncode, WidensCodesOneCodeLate)
{
    EncoderRig rig("gif_widen");
    lzw_start(rig.enc, rig.state, rig.table, 2);
    ASSERT_EQ(lzw_emit(rig.enc, rig.enc.clear_code), 0);
    // New strings count from 6, so 1, 2 gets code 7 and brings next_code to 8 = 2^3. Codes 1 and 2
    // still go out with 3 bits, and the 3 after them with 4.
    const uint8_t pixels[] = {0, 1, 2, 3, 0, 1, 2, 3, 3, 2, 1, 0};
    bool have_prefix = false;
    uint16_t prefix = 0;
    ASSERT_EQ(lzw_encode_pixels(rig.enc, pixels, sizeof pixels, have_prefix, prefix), 0);
    ASSERT_EQ(lzw_finish(rig.enc, have_prefix, prefix), 0);
    std::vector<uint8_t> out = rig.written();
    ASSERT_GE(out.size(), 3u);
    // The whole stream fits in one sub-block: out[0] is its length and the data starts right
    // behind it.
    const std::vector<uint8_t> data(out.begin() + 1, out.begin() + 1 + out[0]);
    const DecodedStream stream = decode_stream(data, 2);
    ASSERT_TRUE(stream.ok);
    EXPECT_EQ(stream.pixels, std::vector<uint8_t>(pixels, pixels + sizeof pixels));
}

struct FailureCase {
    const char* what;
    unsigned long file_limit; // 0: none
    bool name_is_directory;
    bool file_left;
};
// Header and colour table take 781 bytes, so a limit of 100 strikes inside them and 3000 in the
// image data. In the last case the name is still there afterwards because it is the directory made
// by the test.
const FailureCase FAILURE_CASES[] = {
    {"disk full in the data", 3000, false, false},
    {"disk full in the header", 100, false, false},
    {"output cannot be created", 0, true, true},
};
class GifFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(GifFailure, WaitsForAKeyAndLeavesNoPartialFile)
{
    const FailureCase& c = GetParam();
    InScratchDirectory dir("gif_fail");
    if (c.name_is_directory)
        std::filesystem::create_directory("PIC.GIF");
    show_painted_picture(VGA_320, 320, 200, mixed_pattern(256));
    picture.color_count = 256;
    // The failed save must take exactly one key, the X, and leave the Y for the check below.
    set_key_script("XY");
    int16_t result;
    {
        // The limit covers just the save. A table value of 0 becomes RLIM_INFINITY, since a real
        // limit of 0 bytes would fail on the first write.
        FileSizeLimit limit(c.file_limit ? c.file_limit : RLIM_INFINITY);
        result = save_gif("PIC", false);
    }
    // These failures still return 0; the consumed key and the missing file are what tell them from
    // a success.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(console_getch(), 'Y');
    EXPECT_EQ(file_exists("PIC.GIF"), c.file_left);
}
INSTANTIATE_TEST_SUITE_P(Failures, GifFailure, testing::ValuesIn(FAILURE_CASES));

TEST(GifSave, WithoutNearHeapForItsTableDrawsNothing)
{
    InScratchDirectory dir("gif_memory");
    show_painted_picture(VGA_320, 320, 200, mixed_pattern(256));
    const std::vector<uint8_t> before = screen_indexes(320, 200);
    // Takes all but 1000 bytes of the largest free block, too little for the string table. The
    // screen is read before the save, so that any message drawn by it would show as a difference.
    ASSERT_NE(near_malloc(near_largest_free() - 1000), nullptr);
    EXPECT_EQ(save_gif("PIC", false), ERR_MEMORY);
    EXPECT_EQ(screen_indexes(320, 200), before);
    EXPECT_FALSE(file_exists("PIC.GIF"));
}
} // namespace
