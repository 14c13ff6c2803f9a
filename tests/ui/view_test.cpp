// The viewing loop: base names, its results, the zoom and mode keys, scrolling and the start
// address, V and Alt-F10. Redraws go through a recording show function handed to the loop.
#include "ui/view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/mode_config.h"
#include "base/picture_state.h"
#include "base/run_state.h"
#include "platform/port_log.h"
#include "tests/support/machine_fixture.h"

namespace {

struct BaseNameCase {
    const char* path;
    const char* base;
};
// The name starts after the last backslash or colon and ends at its first dot, so X.Y.GIF gives X,
// while the dot in the directory A.B does no harm. Long names are cut at 23 characters, A to W,
// which leaves room for the terminating zero in 24 bytes.
const BaseNameCase BASE_NAME_CASES[] = {
    {"C:\\PICS\\CAT.GIF", "CAT"},
    {"A:DOG", "DOG"},
    {"..\\X.Y.GIF", "X"},
    {"C:", ""},
    {"BIRD.GIF", "BIRD"},
    {"C:\\A.B\\C", "C"},
    {"C:\\ABCDEFGHIJKLMNOPQRSTUVWXYZ.GIF", "ABCDEFGHIJKLMNOPQRSTUVW"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRSTUVW"},
};

class BaseName : public testing::TestWithParam<BaseNameCase> {};
TEST_P(BaseName, KeepsTheNameWithoutDirectoriesOrExtension)
{
    char base[BASE_NAME_SIZE + 8];
    // The 8 spare bytes are filled with a mark, so that a write just past BASE_NAME_SIZE shows.
    memset(base, 'x', sizeof base);
    make_base_name(GetParam().path, base);
    EXPECT_STREQ(base, GetParam().base);
    EXPECT_EQ(base[BASE_NAME_SIZE], 'x') << "wrote past the 24-byte buffer";
}
INSTANTIATE_TEST_SUITE_P(Paths, BaseName, testing::ValuesIn(BASE_NAME_CASES));

// What the loop asked of the show function, and what it answers.
struct ShowCall {
    std::string path;
    ShowKind kind;
    uint16_t zoom;
};
std::vector<ShowCall> show_calls;
int16_t show_answer = 0;
// When set, recording_show makes this the current mode, as a redraw that found another mode would.
// Null leaves the mode alone, as when there is no further one.
ModeEntry* mode_after_show = nullptr;

int16_t recording_show(const char* path, ShowKind kind)
{
    // The zoom is copied at the moment of the call, because the loop goes on changing it between
    // redraws.
    show_calls.push_back({path, kind, picture.zoom});
    if (mode_after_show)
        picture.mode_entry = mode_after_show;
    return show_answer;
}

class ViewLoop : public testing::Test {
  protected:
    void SetUp() override
    {
        boot_machine(CHIP_TSENG);
        show_calls.clear();
        show_answer = 0;
        mode_after_show = nullptr;
        // With a slide show active the loop would return 2 before reading any scripted key.
        slides_active = false;
        picture.mode_entry = &mode_structures.vga_modes[2];
        use_640_by_480_256(300);
    }
    void TearDown() override { slides_active = false; }

    void use_640_by_480_256(int16_t limit)
    {
        picture.mode_256 = 1;
        picture.dac_256 = 1;
        picture.bytes_per_line = 640;
        picture.screen_height = 480;
        picture.max_lines = 819;
        picture.scroll_limit = limit;
    }

    // The default width of 640 is above the 320 at which the zoom keys stop working, so tests of
    // those keys pass a width. The log is cleared last, so it holds the port writes of the loop
    // and not those of the boot. Other picture state carries over from one run to the next.
    int16_t run(const std::string& keys, int16_t width = 640)
    {
        set_key_script(keys);
        clear_port_log();
        return view_picture("C:\\PICS\\CAT.GIF", width, recording_show);
    }

    // The start address of each CRTC write sequence, in the order written.
    std::vector<uint32_t> start_addresses()
    {
        std::vector<uint32_t> found;
        uint8_t index = 0;
        uint32_t value = 0;
        for (const PortWrite& w : port_log()) {
            if (w.port == 0x3D4) {
                index = w.value;
            } else if (w.port == 0x3D5) {
                // 0Dh starts a new address with the low byte, 0Ch adds the high byte and 33h adds
                // bits 16 and 17 and completes it, so the three must arrive in that order. Row 3
                // at 160 units is 480, or 1E0h: E0h, 01h, then 0. A sequence without 33h is not
                // reported.
                if (index == 0x0D)
                    value = w.value;
                else if (index == 0x0C)
                    value |= uint32_t(w.value) << 8;
                else if (index == 0x33)
                    found.push_back(value | uint32_t(w.value & 3) << 16);
            }
        }
        return found;
    }
};

TEST_F(ViewLoop, ReturnsTwoAtOnceDuringASlideShow)
{
    slides_active = true;
    set_key_script("");
    clear_port_log();
    EXPECT_EQ(view_picture("C:\\CAT.GIF", 320, recording_show), 2);
    EXPECT_TRUE(port_log().empty());
    EXPECT_TRUE(show_calls.empty());
}

TEST_F(ViewLoop, EnterAndEscResults)
{
    // Without a redraw Enter gives 0. Once a mode or zoom key has redrawn the picture, it gives
    // what the show function last answered.
    EXPECT_EQ(run("{Enter}"), 0);
    EXPECT_EQ(run("{Esc}"), 10);
    show_answer = 512;
    mode_after_show = &mode_structures.vga_modes[3];
    EXPECT_EQ(run("+{Enter}"), 512) << "Enter after '+' gives the redraw's width";
    ASSERT_EQ(show_calls.size(), 1u);
    EXPECT_EQ(show_calls[0].kind, SHOW_MODE_UP);
    EXPECT_EQ(show_calls[0].path, "C:\\PICS\\CAT.GIF");
    show_answer = -2;
    EXPECT_EQ(run("-{Enter}"), -2) << "a failed redraw ends the loop at once";
    EXPECT_EQ(show_calls.back().kind, SHOW_MODE_DOWN);
}

TEST_F(ViewLoop, ZoomKeysWorkOnlyForNarrowPictures)
{
    // 321 is the first width too large for zooming; the same key at 320 redraws below.
    EXPECT_EQ(run("2{Enter}", 321), 0);
    EXPECT_TRUE(show_calls.empty());
    show_answer = 320;
    picture.zoom = 0;
    EXPECT_EQ(run("22{Enter}", 320), 320);
    ASSERT_EQ(show_calls.size(), 2u);
    EXPECT_EQ(show_calls[0].kind, SHOW_DIRECT);
    EXPECT_EQ(show_calls[0].zoom, 1);
    EXPECT_EQ(show_calls[1].zoom, 2) << "a second '2' raises the zoom request further";
    // The zoom is still 2 from the run before, so this shows that '1' goes straight to 0 and not
    // one step down.
    EXPECT_EQ(run("1{Enter}", 320), 320);
    EXPECT_EQ(show_calls.back().zoom, 0);
}

struct ScrollCase {
    const char* name;
    int16_t limit;
    const char* keys;
    std::vector<uint32_t> rows; // scroll row after each extended key
};
// Up raises the row and Down lowers it, by 1, or by 10 with the page keys, held between 0 and the
// limit: 3 + 10 = 13 fits under 15, 6 + 10 = 16 becomes 15, and 2 - 10 becomes 0. A key that
// cannot move the row still writes the address, so each extended key gives one entry.
const ScrollCase SCROLL_CASES[] = {
    {"up twice, down once", 300, "{Up}{Up}{Down}{Enter}", {1, 2, 1}},
    {"down at 0 stays", 300, "{Down}{Enter}", {0}},
    {"up at the limit stays", 1, "{Up}{Up}{Enter}", {1, 1}},
    {"page up near the limit", 15, "{Up}{Up}{Up}{PgUp}{Enter}", {1, 2, 3, 13}},
    {"page up onto the limit", 15, "{Up}{Up}{Up}{Up}{Up}{Up}{PgUp}{Enter}", {1, 2, 3, 4, 5, 6, 15}},
    {"page down to 0",
     15,
     "{PgUp}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{PgDn}{PgDn}{Enter}",
     {10, 9, 8, 7, 6, 5, 4, 3, 2, 0, 0}},
    {"limit 0 moves nothing", 0, "{Up}{PgUp}{Down}{PgDn}{Enter}", {0, 0, 0, 0}},
    {"other extended keys still write", 300, "{Up}{Left}{Right}{Enter}", {1, 1, 1}},
};

class Scroll : public ViewLoop, public testing::WithParamInterface<ScrollCase> {};
TEST_P(Scroll, EveryExtendedKeyWritesTheStartAddressOfTheRow)
{
    // Replaces the limit of 300 from SetUp, so that the ends are reached within a few keys.
    use_640_by_480_256(GetParam().limit);
    ASSERT_EQ(run(GetParam().keys), 0);
    std::vector<uint32_t> expected;
    for (uint32_t row : GetParam().rows)
        expected.push_back(row * 160); // 640 bytes a line, counted in 4-byte units
    EXPECT_EQ(start_addresses(), expected);
}
INSTANTIATE_TEST_SUITE_P(Keys, Scroll, testing::ValuesIn(SCROLL_CASES),
                         [](const testing::TestParamInfo<ScrollCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; c++)
                                 name += isalnum(uint8_t(*c)) ? *c : '_';
                             return name;
                         });

TEST_F(ViewLoop, OneStepIsOneScanLineInEveryMode)
{
    struct ModeCase {
        uint8_t mode_256;
        uint16_t bytes_per_line;
        uint32_t units;
    };
    // In 256-colour modes the start address counts 4-byte units, so 320 bytes a line are 80. With
    // 16 colours one address stands for a byte in each of the four planes, so the bytes of a line
    // are its units.
    const ModeCase cases[] = {{1, 320, 80}, {1, 640, 160}, {1, 800, 200},
                              {0, 80, 80},  {0, 100, 100}, {0, 128, 128}};
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "bytes per line " << c.bytes_per_line);
        picture.mode_256 = c.mode_256;
        picture.bytes_per_line = c.bytes_per_line;
        picture.screen_height = 200;
        picture.max_lines = 400;
        picture.scroll_limit = 100;
        ASSERT_EQ(run("{Up}{Up}{Up}{Enter}"), 0);
        EXPECT_EQ(start_addresses(), (std::vector<uint32_t>{c.units, 2 * c.units, 3 * c.units}));
    }
}

// Paging on and on stops at the last row the start address reaches: where display memory ends,
// or on a chip set without Tseng's start bits (CRTC 33h) at the 16-bit start address's end.
struct ScrollEndCase {
    const char* name;
    ChipSet chip;
    uint16_t banks; // 0: as the machine boots, eight
    uint8_t mode_256;
    uint16_t bytes_per_line;
    int16_t limit;
    int pages;
    uint32_t last_row;
};
// Each case pages past the row it expects: 25 * 10 = 250 is beyond 209, and 150 * 10 = 1500 is
// beyond both 1432 and 65535 / 80 = 819. In the first and third cases the scroll limit is higher
// than the expected row, so something other than the limit must stop the paging; in the second the
// limit itself does.
const ScrollEndCase SCROLL_END_CASES[] = {
    // Two banks: 32 KB of each plane at 80 bytes a line is 409 rows, 209 below a 200-line screen.
    {"end_of_display_memory", CHIP_TSENG, 2, 0, 80, 619, 25, 209},
    // 320 x 200 x 256 with eight banks: 1632 rows of 80 units, past the 16-bit start address.
    {"tseng_start_bits", CHIP_TSENG, 0, 1, 320, 1432, 150, 1432},
    {"sixteen_bits_elsewhere", CHIP_PARADISE, 0, 1, 320, 1432, 150, 65535 / 80},
};

class ScrollEnd : public ViewLoop, public testing::WithParamInterface<ScrollEndCase> {};
TEST_P(ScrollEnd, PagingStopsAtTheLastRowTheStartAddressReaches)
{
    const ScrollEndCase& c = GetParam();
    boot_machine(c.chip);
    chip_set = c.chip;
    if (c.banks != 0)
        mode_structures.banks = c.banks;
    picture.mode_256 = c.mode_256;
    picture.bytes_per_line = c.bytes_per_line;
    picture.screen_height = 200;
    picture.max_lines = 1638;
    picture.scroll_limit = c.limit;
    std::string keys;
    for (int i = 0; i < c.pages; i++)
        keys += "{PgUp}";
    ASSERT_EQ(run(keys + "{Enter}", 320), 0);

    // The CRTC's start address as the last writes left it: 0Ch, 0Dh and Tseng's 33h.
    uint32_t registers[3] = {};
    // start_addresses cannot serve here, since it reports an address only when 33h is written,
    // which must not happen in the Paradise case.
    uint8_t index = 0;
    bool tseng_bits_written = false;
    for (const PortWrite& w : port_log()) {
        if (w.port == 0x3D4)
            index = w.value;
        else if (w.port == 0x3D5 && (index == 0x0C || index == 0x0D))
            registers[index - 0x0C] = w.value;
        else if (w.port == 0x3D5 && index == 0x33)
            registers[2] = w.value & 3;
        tseng_bits_written |= w.port == 0x3D4 && w.value == 0x33;
    }
    const uint32_t units = c.mode_256 ? c.bytes_per_line / 4u : c.bytes_per_line;
    // Row 1432 at 80 units is 114560, or 1BF80h, so Tseng's 33h must hold 1, 0Ch BFh and 0Dh 80h.
    // Row 819 gives 65520, which just fits in 16 bits.
    EXPECT_EQ(registers[2] << 16 | registers[0] << 8 | registers[1], c.last_row * units);
    EXPECT_EQ(tseng_bits_written, c.chip == CHIP_TSENG);
}
INSTANTIATE_TEST_SUITE_P(Chips, ScrollEnd, testing::ValuesIn(SCROLL_END_CASES),
                         [](const testing::TestParamInfo<ScrollEndCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ViewLoop, ModeKeysStartTheNewModeAtItsTopLine)
{
    show_answer = 640;
    mode_after_show = &mode_structures.vga_modes[3];
    // Two rows up, then a new mode puts the row back to 0, so the last Up lands on row 1. The line
    // stays 160 units long because recording_show changes nothing but the mode entry.
    ASSERT_EQ(run("{Up}{Up}+{Up}{Enter}"), 640);
    EXPECT_EQ(start_addresses().back(), 160u);
    mode_after_show = nullptr; // no next mode: the screen and the scroll position stay
    // The mode entry is the same before and after this redraw, so the row goes on from 2 to 3.
    ASSERT_EQ(run("{Up}{Up}+{Up}{Enter}"), 640);
    EXPECT_EQ(start_addresses().back(), 3u * 160);
}

TEST_F(ViewLoop, OrdinaryKeysThatDoNothingLeaveTheStartAddressAlone)
{
    // Q writes nothing, unlike the extended keys Left and Right in SCROLL_CASES, so just the two
    // Ups are logged.
    ASSERT_EQ(run("{Up}{Up}Q{Enter}"), 0);
    EXPECT_EQ(start_addresses(), (std::vector<uint32_t>{160, 320}));
}

TEST_F(ViewLoop, VFlipsTheEgaColoursAndASecondVRestoresThem)
{
    use_vga_modes = false;
    picture.mode_256 = 0;
    for (int i = 0; i < 16; i++)
        picture.ega_palette[i] = uint8_t(i * 3);
    ASSERT_EQ(run("v{Enter}"), 0);
    // All six bits of a value are flipped, which is 63 minus the value: 3 becomes 60, and a second
    // flip gives 3 again.
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(picture.ega_palette[i], 63 - i * 3);
    ASSERT_EQ(run("V{Enter}"), 0);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(picture.ega_palette[i], i * 3);
    use_vga_modes = true;
    // picture.mode_256 is still 0 here, so it is the choice of mode table that switches V off, not
    // the mode of the picture.
    ASSERT_EQ(run("V{Enter}"), 0);
    EXPECT_EQ(picture.ega_palette[1], 3) << "V does nothing with the 256-colour table";
}

TEST_F(ViewLoop, AltF10BringsBackTheFirstColoursExactly)
{
    for (int i = 0; i < PALETTE_BYTES; i++)
        picture.saved_palette[i] = picture.palette[i] = uint8_t(i * 7);
    // These steps do not cancel out, since values near an end refuse some of them and contrast
    // steps are rounded. Opposite keys therefore cannot bring the colours back.
    ASSERT_EQ(run("{F1}{F4}{F7}{F8}{F9}{F10}{F10}{Enter}"), 0);
    EXPECT_NE(memcmp(picture.palette, picture.saved_palette, PALETTE_BYTES), 0);
    // This run begins with colours already changed, so Alt-F10 has to copy saved_palette and not
    // what the loop found at its start.
    ASSERT_EQ(run("{F2}{F7}{F7}{Alt-F10}{Enter}"), 0);
    EXPECT_EQ(memcmp(picture.palette, picture.saved_palette, PALETTE_BYTES), 0);

    picture.mode_256 = 0;
    picture.dac_256 = 0;
    for (int i = 0; i < 16; i++)
        picture.saved_ega_palette[i] = picture.ega_palette[i] = uint8_t(i * 4);
    // The 16 EGA values have a saved copy of their own, and restoring it must undo the flip by v
    // as well as the steps.
    ASSERT_EQ(run("{F1}{F4}{F6}v{Alt-F10}{Enter}"), 0);
    EXPECT_EQ(memcmp(picture.ega_palette, picture.saved_ega_palette, 16), 0);
}

} // namespace
