/*
 * Shows GIF files on an emulated PC and checks what ends up in display memory, against independent
 * decoders reading the same file or against the pixels the file was built from. A test boots the
 * machine, puts a file on disk, calls show and reads the screen back as palette indexes or as
 * colours. The loader reports through its return value and through shared state such as picture,
 * mode_structures and far_picture_held. That state outlives a call, so a zoom request must be set
 * before show, and mode steps build on the showing before them. The last test checks
 * file_extension alone, without a machine.
 */
#include "loader/show_picture.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/messages.h"
#include "loader/lzw_decode.h"
#include "platform/port_log.h"
#include "platform/runtime_library.h"
#include "tests/loader/loader_fixture.h"

namespace {

// A picture decoded to the screen shows what an independent decoder reads from the same file.
struct OracleCase {
    // Becomes the test's name, so it must be unique and hold only letters, digits and underscores;
    // its first eight characters also name the GIF file.
    const char* name;
    ChipSet chip;
    ModeChoice mode;
    uint16_t width, height;
    int colours;
    bool interlaced;
};

// The sizes are chosen to cross memory boundaries. With 640 bytes a line, row 102 starts at 102 *
// 640 = 65280, so its pixels 0 to 255 lie in bank 0 and the rest in bank 1. On the planes, 512 *
// 128 = 65536 puts the start of row 512 exactly on the change of window.
const OracleCase ORACLE_CASES[] = {
    // 640-pixel rows: row 102 starts 512 bytes before the end of bank 0.
    {"tseng_640x480", CHIP_TSENG, VGA_640x480, 640, 480, 256, false},
    {"paradise_640x480", CHIP_PARADISE, VGA_640x480, 640, 480, 256, false},
    {"video7_640x480", CHIP_VIDEO7, VGA_640x480, 640, 480, 256, false},
    {"video7_800x600_interlaced", CHIP_VIDEO7, VGA_800x600, 800, 600, 256, true},
    {"tseng_320x200", CHIP_TSENG, VGA_320x200, 320, 200, 256, false},
    {"tseng_taller_than_screen", CHIP_TSENG, VGA_640x480, 640, 800, 256, false},
    {"planar_640x480", CHIP_TSENG, EGA_640x480, 640, 480, 16, false},
    {"planar_interlaced", CHIP_PARADISE, EGA_640x480, 640, 480, 16, true},
    // 128 bytes a plane line: from row 512 on the planes continue at B000h.
    {"planar_1024x768_tseng", CHIP_TSENG, EGA_1024x768, 1024, 768, 16, false},
    {"planar_1024x768_paradise", CHIP_PARADISE, EGA_1024x768, 1024, 768, 16, true},
    {"two_colours_planar", CHIP_TSENG, EGA_640x480, 640, 350, 2, false},
};

class DecodesLikeTheOracle : public testing::TestWithParam<OracleCase> {};

TEST_P(DecodesLikeTheOracle, InDisplayMemory)
{
    const OracleCase& c = GetParam();
    boot_in_mode(c.chip, c.mode);
    // Eight characters and the extension keep the file within a DOS 8.3 name. Both 1024x768 cases
    // come out as planar_1.GIF, so each must write its own file before showing it.
    std::string host = save_fixture(
        "oracle", std::string(c.name).substr(0, 8) + ".GIF",
        one_image(c.width, c.height, c.colours,
                  pattern_pixels(c.width, c.height, c.colours, c.width + c.height), c.interlaced));
    ASSERT_EQ(show(host), c.width);
    // Palette indexes can be compared directly because the picture has a single image and a single
    // colour table. They also hold for the two-colour case, where the colours shown are not the
    // file's.
    OraclePicture oracle = pillow_indexes(host);
    ASSERT_TRUE(oracle.ok);
    // Every line that display memory holds, also those below the screen.
    int lines = std::min<int>(c.height, picture.max_lines);
    // Rows past picture.max_lines were never drawn, so the oracle's picture is cut to the same
    // number of lines before the two are compared.
    EXPECT_EQ(screen_indexes(c.width, lines), crop(oracle.indexes, c.width, c.width, lines));
}

INSTANTIATE_TEST_SUITE_P(Pictures, DecodesLikeTheOracle, testing::ValuesIn(ORACLE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Whole screens compared as colours, for pictures whose images bring their own colour tables.
std::vector<uint32_t> expected_screen(const OraclePicture& oracle, int width, int height)
{
    // The oracle's rows are stepped by its own width, so the area asked for may be narrower than
    // the picture but must not reach outside it. Each colour goes through dac_rgb to bring it to
    // the form in which screen_rgb returns the screen.
    std::vector<uint32_t> rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Packed as red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
            uint32_t c = oracle.rgb[size_t(y) * size_t(oracle.width) + size_t(x)];
            rgb.push_back(dac_rgb(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)));
        }
    return rgb;
}

// Compares only the top left area that screen and picture share, so either may be the larger. The
// ASSERT leaves just this helper when the oracle failed: the test is marked as failed, but its
// caller carries on.
void expect_screen_like(const OraclePicture& oracle)
{
    ASSERT_TRUE(oracle.ok);
    int width, height;
    std::vector<uint32_t> shown = screen_rgb(&width, &height);
    int w = std::min(width, oracle.width), h = std::min(height, oracle.height);
    std::vector<uint32_t> visible;
    for (int y = 0; y < h; ++y)
        visible.insert(visible.end(), shown.begin() + long(y) * width,
                       shown.begin() + long(y) * width + w);
    EXPECT_EQ(visible, expected_screen(oracle, w, h));
}

// The second image's colours are all in the global table, so the nearest colours are exact.
GifFile picture_with_local_image(int local_entries, uint8_t code_size)
{
    // The second image covers columns 100 to 189 and rows 60 to 109, well inside the first, so the
    // comparison also shows whether the pixels around it survive.
    GifFile gif = one_image(320, 200, 256, pattern_pixels(320, 200, 256, 5));
    GifImage second;
    second.left = 100;
    second.top = 60;
    second.width = 90;
    second.height = 50;
    for (int i = 0; i < local_entries; ++i)
        for (int c = 0; c < 3; ++c)
            second.local_table.push_back(uint8_t(255 - i)); // grey 255 - i is entry 255 - i
    // Passed separately from the number of entries because GIF allows no code size below 2, even
    // for a table of two colours.
    second.code_size = code_size;
    second.pixels = pattern_pixels(90, 50, local_entries, 9);
    gif.images.push_back(second);
    return gif;
}

TEST(ShowPicture, LaterImagesWithLocalTablesAtTheirOffsets)
{
    struct Case {
        const char* name;
        int entries;
        uint8_t code_size;
    };
    // Two entries: the table is stored like any other. Four entries with code size 2: the
    // mapped colours (252 to 255) lie above the clear code and must not pose as string codes.
    const Case cases[] = {{"TWO.GIF", 2, 2}, {"FOUR.GIF", 4, 2}, {"SIXTEEN.GIF", 16, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boot_in_mode(CHIP_TSENG, VGA_320x200);
        std::string host =
            save_fixture("local", c.name, picture_with_local_image(c.entries, c.code_size));
        // The result is the width of the last image drawn, 90, and not the 320 of the first.
        ASSERT_EQ(show(host), 90);
        // Colours are compared here, not indexes, because the local table's indexes are mapped to
        // other entries on the way to the screen: local index 3 is grey 252 and lands on entry
        // 252.
        expect_screen_like(magick_rgb(host));
    }
}

TEST(ShowPicture, OnlyLocalTablesWithZeroSizeBitsKeepTheirColours)
{
    boot_in_mode(CHIP_TSENG, VGA_320x200);
    // The global table stays empty, so the colour count and the palette can come only from the
    // image's own 16 entries.
    GifFile gif;
    gif.width = 320;
    gif.height = 200;
    GifImage image;
    image.width = 320;
    image.height = 200;
    image.local_table = spread_table(16);
    image.pixels = pattern_pixels(320, 200, 16, 3);
    gif.images.push_back(image);
    std::string host = save_fixture("local", "ONLYLOC.GIF", gif);
    ASSERT_EQ(show(host), 320);
    EXPECT_EQ(picture.color_count, 16);
    EXPECT_EQ(picture.palette_source, 2);
    expect_screen_like(giflib_rgb(host));
}

TEST(ShowPicture, SamplesShowLikeGiflib)
{
    std::filesystem::path samples = std::filesystem::path(LUMO_SOURCE_DIR) / "samples";
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(samples)) {
        // The match is case-sensitive, so a sample named with a lower-case extension is passed
        // over.
        if (entry.path().extension() != ".GIF" || entry.path().filename() == "TWOIMG.GIF")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        // Every sample gets a fresh machine and no mode is asked for, so nothing carries over from
        // the sample before.
        boot_machine(CHIP_TSENG);
        ASSERT_GT(show(entry.path().string()), 0);
        // A two-colour picture is shown in black and grey whatever its file says.
        if (picture.color_count == 2)
            continue;
        expect_screen_like(giflib_rgb(entry.path().string()));
        ++seen;
    }
    // Counts only the pictures really compared; without this check a directory holding no suitable
    // sample would let the test pass.
    EXPECT_GT(seen, 0);
}

TEST(ShowPicture, ToMemoryLeavesTheScreenThenFromMemoryShowsThePicture)
{
    const ModeChoice modes[] = {VGA_640x480, EGA_640x480};
    for (ModeChoice mode : modes) {
        SCOPED_TRACE(mode.vga ? "256 colours" : "16 colours");
        boot_in_mode(CHIP_TSENG, mode);
        int colours = mode.vga ? 256 : 16;
        // A first image smaller than the picture, not at its corner: the rest stays 0.
        GifFile gif = one_image(600, 400, colours, pattern_pixels(500, 300, colours, 7));
        // The file was built as 600x400 around 500x300 pixels. The image's own size must be
        // corrected to match its pixel count, while the picture keeps the larger size.
        gif.images[0].left = 30;
        gif.images[0].top = 20;
        gif.images[0].width = 500;
        gif.images[0].height = 300;
        std::string host = save_fixture("memory", "MEM.GIF", gif);

        int width, height;
        // Taken before the file is decoded, so any pixel the showing to memory put on the screen
        // would differ.
        std::vector<uint32_t> before = screen_rgb(&width, &height);
        ASSERT_EQ(show(host, SHOW_TO_MEMORY), 500);
        EXPECT_EQ(screen_rgb(&width, &height), before);
        EXPECT_TRUE(far_picture_held);

        // No file is named because the picture comes from the buffer the previous call left
        // behind. Success is 0 here, not a width.
        ASSERT_EQ(show_picture("", SHOW_FROM_MEMORY), 0);
        EXPECT_FALSE(far_picture_held);
        // The oracle only confirms that the file is readable by another decoder. The expected
        // screen is built from the source pixels: the first one belongs at 20 * 600 + 30 = 12030.
        OraclePicture oracle = pillow_indexes(host);
        ASSERT_TRUE(oracle.ok);
        std::vector<uint8_t> expected(600 * 400, 0);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 500; ++x)
                expected[size_t(y + 20) * 600 + size_t(x + 30)] =
                    gif.images[0].pixels[size_t(y) * 500 + size_t(x)];
        EXPECT_EQ(screen_indexes(600, 400), expected);
        // The buffer was released: a second showing has nothing to show.
        EXPECT_EQ(show_picture("", SHOW_FROM_MEMORY), ERR_FILE);
    }
}

TEST(ShowPicture, ZoomDoublesEveryPixel)
{
    const ModeChoice modes[] = {VGA_640x480, EGA_640x480};
    for (ModeChoice mode : modes) {
        SCOPED_TRACE(mode.vga ? "256 colours" : "16 colours");
        boot_in_mode(CHIP_TSENG, mode);
        int colours = mode.vga ? 256 : 16;
        GifFile gif = one_image(300, 200, colours, pattern_pixels(280, 150, colours, 4));
        gif.images[0].left = 10;
        gif.images[0].top = 5;
        gif.images[0].width = 280;
        gif.images[0].height = 150;
        std::string host = save_fixture("zoom", "ZOOM.GIF", gif);
        // The loader reads this request from the shared state during show and may clear it, so it
        // is set again for each mode.
        picture.zoom = 1;
        // The width returned is the image's own, before doubling; the doubled sizes appear in
        // picture.
        ASSERT_EQ(show(host), 280);
        EXPECT_EQ(picture.pic_width, 600);
        EXPECT_EQ(picture.pic_height, mode.vga ? 200 : 400);
        int rows = mode.vga ? 1 : 2; // 16-colour zoom doubles the rows too
        // The area read is larger than the zoomed picture's 600 columns, and in 256 colours also
        // than its 200 rows. Whatever lies outside the image is expected to be 0, so stray writes
        // show too.
        std::vector<uint8_t> shown = screen_indexes(640, 400);
        std::vector<uint8_t> expected(640 * 400, 0);
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 280; ++x)
                for (int r = 0; r < rows; ++r)
                    for (int d = 0; d < 2; ++d)
                        expected[size_t((5 + y) * rows + r) * 640 + size_t(20 + 2 * x + d)] =
                            gif.images[0].pixels[size_t(y) * 280 + size_t(x)];
        EXPECT_EQ(shown, expected);
    }
}

TEST(ShowPicture, ZoomIsDroppedWhenThePictureIsWiderThanHalfTheScreen)
{
    boot_in_mode(CHIP_TSENG, VGA_640x480);
    std::string host = save_fixture("zoom", "WIDE.GIF",
                                    one_image(400, 100, 256, pattern_pixels(400, 100, 256, 1)));
    picture.zoom = 1;
    ASSERT_EQ(show(host), 400);
    // Doubling would need 800 pixels on a screen of 640, so show clears the request and draws the
    // picture at its own size.
    EXPECT_EQ(picture.zoom, 0);
    EXPECT_EQ(picture.view_width, 640);
}

// The bank limit follows the configuration block as far as the chip set's bank register reaches,
// whatever the card is said to hold; no bank number the register cannot hold is written.
TEST(ShowPicture, RowsAreDrawnInEveryBankTheChipSetReaches)
{
    struct Case {
        ChipSet chip;
        uint16_t banks;
        // The smaller of the banks configured and those the chip set's bank register can select.
        uint16_t reached_banks;
        // Whole 640-byte rows that fit: 4 * 65536 / 640 is 409.6, giving 409, and 8 banks give
        // 819.2, so 819. Sixteen banks have room for 1638 rows, more than the picture's 1500.
        int drawn_lines;
    };
    // 4 banks end inside row 409; 16 banks need a chip set with four bank bits, and Tseng's
    // three reach 8 (ending inside row 819).
    const Case cases[] = {{CHIP_TSENG, 4, 4, 409},
                          {CHIP_TSENG, 16, 8, 819},
                          {CHIP_PARADISE, 16, 16, 1500},
                          {CHIP_VIDEO7, 16, 16, 1500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.chip) + " with " + std::to_string(c.banks) + " banks");
        boot_in_mode(c.chip, VGA_640x480);
        // The configuration block is changed after booting, so the machine is reset with it; the
        // block and the card then agree on the number of banks.
        mode_structures.banks = c.banks;
        MachineConfig config;
        config.mode_block = &mode_structures;
        config.chip = c.chip;
        config.banks = c.banks;
        reset_machine(config);
        // Only 255 values are generated, so that adding 1 gives 1 to 255 and cannot wrap back to
        // 0.
        Bytes pixels = pattern_pixels(640, 1500, 255, 2);
        for (uint8_t& p : pixels)
            ++p; // no pixel is 0, so undrawn memory shows
        std::string host = save_fixture("banks", "BANKS.GIF", one_image(640, 1500, 256, pixels));
        // Drops the writes made while booting and resetting, leaving only those of the showing.
        clear_port_log();
        ASSERT_EQ(show(host), 640);
        for (const PortWrite& w : port_log()) {
            if (w.port != 0x3CD)
                continue;
            uint8_t bank = w.value & 0x07; // write segment; the read segment and 64 KB bit match
            // For bank 3 the value must be 3 | 18h | 40h = 5Bh. A bank number of 8 put together
            // the same way would give 48h, whose low three bits are 0, and fail against 40h.
            EXPECT_EQ(w.value, bank | bank << 3 | 0x40) << "3CDh written with " << int(w.value);
        }
        std::vector<uint8_t> shown = screen_indexes(640, c.drawn_lines);
        EXPECT_EQ(shown, crop(pixels, 640, 640, c.drawn_lines));
        if (c.drawn_lines < 1500) {
            // Bytes of the cut row that still lie inside the last bank: 262144 - 409 * 640 = 384
            // for 4 banks and 128 for 8. They must stay 0, because a row that does not fit whole
            // is not drawn at all.
            uint32_t bank_end = c.reached_banks * 65536 - c.drawn_lines * 640;
            std::vector<uint8_t> cut = screen_indexes(640, c.drawn_lines + 1);
            EXPECT_EQ(std::vector<uint8_t>(cut.begin() + c.drawn_lines * 640,
                                           cut.begin() + c.drawn_lines * 640 + bank_end),
                      std::vector<uint8_t>(bank_end, 0));
        }
        EXPECT_EQ(picture.max_lines, c.drawn_lines < 1500 ? c.drawn_lines : 1500);
    }
}

TEST(ShowPicture, ModeUpAndDownMoveAlongTheTable)
{
    boot_in_mode(CHIP_TSENG, VGA_640x480);
    std::string host = save_fixture("modes", "MODES.GIF",
                                    one_image(800, 600, 256, pattern_pixels(800, 600, 256, 8)));
    // The 800-pixel picture is cut to the mode's 640 columns, and the result is the width shown.
    ASSERT_EQ(show(host), 640);
    EXPECT_EQ(picture.mode_entry, &mode_structures.vga_modes[2]);
    ASSERT_EQ(show(host, SHOW_MODE_UP), 800);
    EXPECT_EQ(picture.mode_entry, &mode_structures.vga_modes[3]);
    int width, height;
    std::vector<uint32_t> before = screen_rgb(&width, &height);
    // With no further entry the call returns 0 and must leave both the mode and the screen as they
    // were.
    EXPECT_EQ(show(host, SHOW_MODE_UP), 0); // the last entry in use
    EXPECT_EQ(picture.mode_entry, &mode_structures.vga_modes[3]);
    EXPECT_EQ(screen_rgb(&width, &height), before);
    // Each step starts from the entry the previous showing left in picture.mode_entry, so the
    // order of these calls matters: 3 to 2, 1 and 0.
    for (int entry = 2; entry >= 0; --entry) {
        ASSERT_GT(show(host, SHOW_MODE_DOWN), 0);
        EXPECT_EQ(picture.mode_entry, &mode_structures.vga_modes[entry]);
    }
    EXPECT_EQ(show(host, SHOW_MODE_DOWN), 0);
    EXPECT_EQ(picture.mode_entry, &mode_structures.vga_modes[0]);
}

TEST(ShowPicture, FailuresReportTheirStatusAndFreeEverything)
{
    boot_in_mode(CHIP_TSENG, VGA_640x480);
    std::string dir = scratch_directory("failures");
    GifFile good = one_image(16, 16, 16, pattern_pixels(16, 16, 16, 1));
    Bytes bytes = make_gif(good);
    Bytes later_version = bytes;
    // Byte 4 is the second digit of the version in the signature, so 87a becomes 89a.
    later_version[4] = '9';
    Bytes lower_case = bytes;
    lower_case[0] = 'g';
    struct Case {
        const char* name;
        Bytes contents; // empty: the file does not exist
        int16_t status;
    };
    // The header and screen descriptor of a GIF take 6 + 7 = 13 bytes, so the 12 bytes of
    // SHORT.GIF end one byte too early.
    const Case cases[] = {
        {"NONE.GIF", {}, ERR_OPEN},
        {"LATER.GIF", later_version, ERR_NOT_GIF},
        {"LOWER.GIF", lower_case, ERR_NOT_GIF},
        {"SHORT.GIF", Bytes(bytes.begin(), bytes.begin() + 12), ERR_NOT_GIF},
        {"TEXT.GIF", Bytes{'h', 'e', 'l', 'l', 'o'}, ERR_NOT_GIF},
    };
    // Taken once, before the first failure, so every later check also covers memory kept by the
    // cases before it.
    size_t heap = near_largest_free();
    for (const Case& c : cases)
        for (ShowKind kind : {SHOW_DIRECT, SHOW_INFO, SHOW_TO_MEMORY}) {
            SCOPED_TRACE(std::string(c.name) + " kind " + std::to_string(kind));
            std::string host = dir + "/" + c.name;
            if (!c.contents.empty())
                write_bytes(host, c.contents);
            EXPECT_EQ(show(host, kind), c.status);
            EXPECT_EQ(picture.color_count, 0);
            EXPECT_EQ(near_largest_free(), heap);
            EXPECT_FALSE(far_picture_held);
        }
    // The path fills the whole size by itself and leaves no room for the terminating zero; it must
    // be refused as a file that cannot be opened.
    std::string long_path(CURRENT_PATH_SIZE, 'A');
    EXPECT_EQ(show_picture(long_path.c_str(), SHOW_DIRECT), ERR_OPEN);
    // Every handle was closed: the good file still opens as many times as tried.
    std::string host = dir + "/GOOD.GIF";
    write_bytes(host, bytes);
    // DOS gives a program 20 file handles by default, so 40 rounds go well past that limit. They
    // also cover the successful path, which has to close its file as well.
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(show(host, SHOW_INFO), 16);
}

TEST(FileExtension, IsTheTextAfterTheLastDot)
{
    struct Case {
        const char* name;
        const char* extension; // null: none
    };
    // Only a dot in the last part of the path counts, it may not be that part's first character,
    // and at most three characters may follow it. A dot at the very end gives an empty extension,
    // which is different from none.
    const Case cases[] = {
        {"BIRD.GIF", "GIF"},      {"A.B.SLD", "SLD"}, {"C:\\PICS.X\\DEMO", nullptr},
        {".GIF", nullptr},        {"DEMO", nullptr},  {"DEMO.GIFS", nullptr},
        {"C:\\A.B\\DEMO.S", "S"}, {"DEMO.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null result where text is expected is reported as a failure and does not crash, since
        // EXPECT_STREQ accepts null pointers.
        const char* found = file_extension(c.name);
        if (!c.extension)
            EXPECT_EQ(found, nullptr);
        else
            EXPECT_STREQ(found, c.extension);
    }
}

} // namespace
