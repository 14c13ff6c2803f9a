// The terminal front end's pieces that need no terminal: keys decoded from the bytes terminals
// send, the screen turned into cells, and the updates that carry one frame to the next.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "platform/display_output.h"
#include "platform/host/terminal.h"
#include "platform/pc.h"
#include "tests/support/interrupt_calls.h"
#include "tests/support/machine_fixture.h"

namespace {

// Feeds the terminal code fixed inputs and compares what comes out with exact strings, codes and
// colours. Key tests pass raw bytes through decode_terminal_input, which consumes a pending string
// and appends to a key string, so both carry state between calls. Update tests either compare the
// string from terminal_frame_update or run it through play, a small terminal interpreter, and
// compare the resulting grid. Screen tests boot the emulated machine, set a video mode, write
// display memory and then call build_terminal_frame; the mode set must come first because it
// clears the screen.
struct KeyCase {
    const char* name;
    std::string bytes;
    std::string keys; // DOS codes: 0 and a scan code for the extended keys
};

// The length-and-character constructor is needed for the zero: a literal "\0" would be read as an
// empty C string. ext(0x3B) gives the two bytes 00 3B, which is F1.
std::string ext(uint8_t scan)
{
    return std::string(1, '\0') + char(scan);
}

// The modifier in a sequence is 1 plus a bit mask, Alt being 2 and Ctrl 4: 3 is Alt, 5 is Ctrl, 7
// is both. In a new row, remember that a \x escape swallows the hex digits after it, so split the
// literal when such a character follows. The first field becomes part of the test name and must be
// unique, made of letters, digits and underscores.
const KeyCase KEY_CASES[] = {
    {"plain_text", "ab Z", "ab Z"},
    {"enter_as_cr_and_lf", "\r\n", "\r\r"},
    {"backspace_del_and_bs", "\x7f\x08", "\x08\x08"},
    {"tab_and_ctrl_c", "\t\x03", "\t\x03"},
    {"utf8_dropped", "a\xc3\xa9z", "az"},
    {"f1_to_f4_ss3", "\x1bOP\x1bOQ\x1bOR\x1bOS", ext(0x3B) + ext(0x3C) + ext(0x3D) + ext(0x3E)},
    {"f1_to_f5_tilde", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
     ext(0x3B) + ext(0x3C) + ext(0x3D) + ext(0x3E) + ext(0x3F)},
    {"f6_to_f10", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
     ext(0x40) + ext(0x41) + ext(0x42) + ext(0x43) + ext(0x44)},
    {"linux_console_f1_f5", "\x1b[[A\x1b[[E", ext(0x3B) + ext(0x3F)},
    {"alt_f10", "\x1b[21;3~", ext(0x71)},
    {"alt_ctrl_f10", "\x1b[21;7~", ext(0x71)},
    {"ctrl_f10_is_f10", "\x1b[21;5~", ext(0x44)},
    {"shifted_f1_csi", "\x1b[1;2P", ext(0x3B)},
    {"arrows_csi", "\x1b[A\x1b[B\x1b[C\x1b[D", ext(0x48) + ext(0x50) + ext(0x4D) + ext(0x4B)},
    {"arrows_ss3", "\x1bOA\x1bOB\x1bOC\x1bOD", ext(0x48) + ext(0x50) + ext(0x4D) + ext(0x4B)},
    {"arrow_with_modifier", "\x1b[1;5A", ext(0x48)},
    {"page_up_down", "\x1b[5~\x1b[6~", ext(0x49) + ext(0x51)},
    {"keypad_enter", "\x1bOM", "\r"},
    {"unknown_sequences_swallowed", "\x1b[3~x\x1b[H\x1b[200~y", "xy"},
    {"esc_then_key", "\x1bq", "\x1bq"},
    {"two_escs", "\x1b\x1b", "\x1b\x1b"},
    {"control_byte_breaks_sequence", "\x1b[1\r", "\r"},
    {"runaway_sequence_dropped", "\x1b[" + std::string(40, '1') + "~z", "z"},
};

class DecodeKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(DecodeKeys, GiveTheWindowsCodes)
{
    std::string pending = GetParam().bytes;
    std::string keys;
    // True says that no more bytes are coming, so a trailing Esc is decoded at once instead of
    // being held back. That is why pending must end up empty for each row.
    decode_terminal_input(pending, true, keys);
    EXPECT_EQ(keys, GetParam().keys);
    EXPECT_TRUE(pending.empty());
}

INSTANTIATE_TEST_SUITE_P(Terminal, DecodeKeys, testing::ValuesIn(KEY_CASES),
                         [](const testing::TestParamInfo<KeyCase>& info) {
                             return std::string(info.param.name);
                         });

// The decoder takes the 'a' but keeps Esc [ 1, since the digits could still go on. With "5~" added
// the held bytes read Esc [ 15 ~, which is F5 (3Fh). The 'a' is still in keys after the second
// call because results are appended.
TEST(DecodeKeysInParts, ASequenceCutShortWaitsForItsRest)
{
    std::string keys;
    std::string pending = "a\x1b[1";
    decode_terminal_input(pending, false, keys);
    EXPECT_EQ(keys, "a");
    EXPECT_EQ(pending, "\x1b[1");
    pending += "5~";
    decode_terminal_input(pending, false, keys);
    EXPECT_EQ(keys, "a" + ext(0x3F));
    EXPECT_TRUE(pending.empty());
}

// The byte 1Bh is both the Esc key and the start of a sequence, so the decoder can't tell them
// apart by itself; the flag settles it.
TEST(DecodeKeysInParts, ALoneEscIsTheEscKeyOnlyWhenNothingFollowsInTime)
{
    std::string keys;
    std::string pending = "\x1b";
    decode_terminal_input(pending, false, keys);
    EXPECT_EQ(keys, "");
    EXPECT_EQ(pending, "\x1b");
    decode_terminal_input(pending, true, keys);
    EXPECT_EQ(keys, "\x1b");
    EXPECT_TRUE(pending.empty());

    // Decoding appends, so the Esc from the first half has to be removed before the next
    // comparison.
    keys.clear();
    pending = "\x1b[2";
    decode_terminal_input(pending, true, keys);
    EXPECT_EQ(keys, "") << "an unfinished sequence is no Esc";
    EXPECT_TRUE(pending.empty());
}

// Plays an update into a grid as a terminal without line wrap would: cursor positions, the
// two 24-bit colours and UTF-8 characters. Anything else fails the test.
void play(const std::string& update, TerminalFrame& screen)
{
    // Position and colours start afresh in each call, so an update has to send its own cursor move
    // and colours before its first character. One that relied on the state left by the previous
    // update would draw at the top left in black.
    int row = 0, column = 0;
    uint32_t fg = 0, bg = 0;
    size_t i = 0;
    while (i < update.size()) {
        if (update[i] == '\x1b') {
            // A failed ASSERT returns from play alone, which is why play returns void; the caller
            // goes on to compare the grids. An Esc at the very end fails here too, as indexing a
            // string at its size yields a zero byte.
            ASSERT_EQ(update[i + 1], '[');
            // The final letter tells the two accepted sequences apart, H for a cursor move and m
            // for a colour. For Esc [ 4;8H the body is "4;8", which becomes row 3 and column 7,
            // since terminals count from 1.
            size_t end = update.find_first_of("Hm", i);
            ASSERT_NE(end, std::string::npos);
            std::string body = update.substr(i + 2, end - i - 2);
            if (update[end] == 'H') {
                ASSERT_EQ(std::sscanf(body.c_str(), "%d;%d", &row, &column), 2);
                --row;
                --column;
            } else {
                int layer = 0;
                unsigned r = 0, g = 0, b = 0;
                // The literal 2 in the format demands the 24-bit form; another colour form yields
                // fewer than four numbers and fails. "38;2;18;52;86" sets the foreground to
                // 0x123456.
                ASSERT_EQ(std::sscanf(body.c_str(), "%d;2;%u;%u;%u", &layer, &r, &g, &b), 4);
                (layer == 38 ? fg : bg) = r << 16 | g << 8 | b;
            }
            i = end + 1;
            continue;
        }
        // The lead byte gives the UTF-8 length, three bytes being the longest form handled. E2 96
        // 80 keeps 2 from the lead, then takes in 16h and 00h six bits at a time, giving 0x2580.
        uint8_t lead = uint8_t(update[i]);
        int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
        uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & 0x0F;
        for (int k = 1; k < length; ++k)
            code = code << 6 | (uint8_t(update[i + k]) & 0x3F);
        i += size_t(length);
        ASSERT_LT(row, screen.rows);
        ASSERT_LT(column, screen.columns);
        screen.cells[size_t(row) * screen.columns + column] = TerminalCell{code, fg, bg};
        // At the right edge the cursor stays put, so an update that ran on into the next row
        // without a cursor move would overwrite the last cell and be caught.
        if (column + 1 < screen.columns)
            ++column;
    }
}

// The small choice of characters and colours makes equal neighbours common, which exercises the
// sharing of colours and cursor moves. The foreground varies in blue alone and the background in
// green alone, so a mix-up of the two shows. A given seed yields the same frame on each run.
TerminalFrame random_frame(int columns, int rows, std::mt19937& random)
{
    TerminalFrame frame;
    frame.columns = columns;
    frame.rows = rows;
    const uint32_t codes[] = {' ', 'A', 0x2580, 0x2591, 0x263A};
    for (int i = 0; i < columns * rows; ++i)
        frame.cells.push_back(TerminalCell{codes[random() % 5], uint32_t(random() % 3) * 0x7F,
                                           uint32_t(random() % 3) * 0x7F00});
    return frame;
}

TEST(FrameUpdate, AFullDrawingThenChangesLeaveTheTerminalShowingTheNewFrame)
{
    std::mt19937 random(7);
    TerminalFrame a = random_frame(13, 5, random);
    TerminalFrame screen;
    screen.columns = 13;
    screen.rows = 5;
    // No random frame holds '?' or colour 1, so a cell that the full drawing leaves out can't
    // match by chance.
    screen.cells.assign(13 * 5, TerminalCell{'?', 1, 1});
    // An empty previous frame stands for a terminal whose contents are unknown, so the update must
    // draw each cell.
    play(terminal_frame_update(TerminalFrame{}, a), screen);
    EXPECT_TRUE(screen.cells == a.cells);
    // The grid is carried from round to round, as on a real terminal, so a cell missed once stays
    // wrong. Round 0 changes nothing; later rounds change at most as many cells as their number,
    // because random positions may repeat.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        TerminalFrame b = a;
        for (int k = 0; k < round; ++k)
            b.cells[random() % b.cells.size()] = TerminalCell{'x', uint32_t(k), 0xFF};
        play(terminal_frame_update(a, b), screen);
        EXPECT_TRUE(screen.cells == b.cells);
        a = b;
    }
}

TEST(FrameUpdate, SendsNothingForTheSameFrameAndOnlyTheChangedCell)
{
    std::mt19937 random(3);
    TerminalFrame a = random_frame(40, 10, random);
    EXPECT_EQ(terminal_frame_update(a, a), "");
    TerminalFrame b = a;
    // Row 3, column 7 counted from 0 is sent as 4;8. The colour bytes go out in decimal: 12h 34h
    // 56h as 18;52;86 and 65h 43h 21h as 101;67;33.
    b.cells[3 * 40 + 7] = TerminalCell{'Q', 0x123456, 0x654321};
    EXPECT_EQ(terminal_frame_update(a, b), "\x1b[4;8H\x1b[38;2;18;52;86m\x1b[48;2;101;67;33mQ");
}

// The terminal moves its cursor on after the first 'A', so the second needs neither a move nor
// colours. Cells 1 and 2 lie in row 0, hence the single move to 1;2.
TEST(FrameUpdate, NeighboursShareOneCursorMoveAndTheirColours)
{
    TerminalFrame a;
    a.columns = 4;
    a.rows = 2;
    a.cells.assign(8, TerminalCell{' ', 0, 0});
    TerminalFrame b = a;
    b.cells[1] = b.cells[2] = TerminalCell{'A', 0xFF0000, 0};
    EXPECT_EQ(terminal_frame_update(a, b), "\x1b[1;2H\x1b[38;2;255;0;0m\x1b[48;2;0;0;0mAA");
}

// The screen of the emulated adapter as cells.
class ScreenCells : public testing::Test {
  protected:
    void SetUp() override { boot_machine(); }
    // BIOS function 1010h takes the DAC register in BX, red in DH, green in CH and blue in CL.
    // Levels run from 0 to 63, not to 255.
    static void set_dac(uint8_t entry, uint8_t red, uint8_t green, uint8_t blue)
    {
        bios_call(0x1010, entry, uint16_t(green << 8 | blue), uint16_t(red << 8));
    }
    // Cells are stored row by row. There is no bounds check, so column and row must lie inside the
    // frame.
    static const TerminalCell& cell(const TerminalFrame& f, int column, int row)
    {
        return f.cells[size_t(row) * f.columns + column];
    }
};

TEST_F(ScreenCells, TextModeShowsCharactersInTheirAttributeColours)
{
    bios_call(0x0003);
    // Each cell is a character and an attribute, whose low four bits are the foreground and high
    // four the background: 1Eh is colour 14 on colour 1.
    const uint8_t row[] = {'H', 0x1E, 0xDB, 0x4F, 0xB0, 0x07, 0x01, 0x07, 'x', 0x70};
    mem_write_block(0xB800, 0, row, sizeof row);
    TerminalFrame f;
    build_terminal_frame(100, 40, f);
    // The margins are (100 - 80) / 2 = 10 and (40 - 25) / 2 = 7, the odd row going below the
    // picture.
    const int left = 10, top = 7; // 80 x 25 centred in 100 x 40
    EXPECT_EQ(cell(f, left, top).code, uint32_t('H'));
    EXPECT_EQ(cell(f, left, top).fg, 0xFFFF55u); // yellow on blue
    EXPECT_EQ(cell(f, left, top).bg, 0x0000AAu);
    EXPECT_EQ(cell(f, left + 1, top).code, 0x2588u) << "full block";
    EXPECT_EQ(cell(f, left + 1, top).fg, 0xFFFFFFu);
    EXPECT_EQ(cell(f, left + 2, top).code, 0x2591u) << "light shade";
    EXPECT_EQ(cell(f, left + 3, top).code, 0x263Au) << "smiling face, not a control byte";
    EXPECT_EQ(cell(f, left + 4, top).fg, 0x000000u); // black on grey
    EXPECT_EQ(cell(f, left + 4, top).bg, 0xAAAAAAu);
    EXPECT_EQ(cell(f, left - 1, top).code, uint32_t(' ')) << "outside the 80 columns";
}

TEST_F(ScreenCells, ASmallTerminalShowsTheTopLeftOfTheTextScreen)
{
    bios_call(0x0003);
    const uint8_t corner[] = {'A', 0x07};
    mem_write_block(0xB800, 0, corner, sizeof corner);
    // Row 10, column 39 is the last column that a 40-column terminal can show. The offset still
    // steps by 80 cells a row, since the text screen keeps its width.
    mem_write_block(0xB800, 2 * (80 * 10 + 39), corner, sizeof corner);
    TerminalFrame f;
    build_terminal_frame(40, 12, f);
    EXPECT_EQ(cell(f, 0, 0).code, uint32_t('A'));
    EXPECT_EQ(cell(f, 39, 10).code, uint32_t('A'));
}

TEST_F(ScreenCells, TheLastTextScreenLeavesItsRowsDownToTheLastWrittenOneInTheirColours)
{
    bios_call(0x0003);
    const uint8_t first[] = {'O', 0x04, 'K', 0x04};            // red on black
    const uint8_t third[] = {' ', 0x07, 'x', 0x1E, ' ', 0x10}; // a blank, then yellow on blue
    mem_write_block(0xB800, 0, first, sizeof first);
    mem_write_block(0xB800, 2 * 80 * 2, third, sizeof third);
    std::string lines = last_text_screen_lines();
    // A black background is sent as 49, the terminal's default, and a blank takes its own
    // background colour as its foreground, so the blue space changes one colour and not two. Each
    // row with content is reset before its newline, which keeps colours from leaking into later
    // output.
    EXPECT_EQ(lines, "\x1b[38;2;170;0;0m\x1b[49mOK\x1b[0m\n"
                     "\n"
                     "\x1b[38;2;0;0;0m\x1b[49m \x1b[38;2;255;255;85m\x1b[48;2;0;0;170mx"
                     "\x1b[38;2;0;0;170m \x1b[0m\n")
        << "a space on blue paper is kept; the blank rows below the last are left out";

    bios_call(0x0003);
    EXPECT_EQ(last_text_screen_lines(), "") << "a cleared screen leaves nothing";
}

struct GraphicsCase {
    int columns, rows;
    int left, top, width, height; // the picture's cells
};
// A cell counts as two square half-pixels, one above the other. In the first row 100 columns call
// for 75 half-pixel rows at 4:3, which take 38 cells and leave one row above and one below.
const GraphicsCase GRAPHICS_CASES[] = {
    {100, 40, 0, 1, 100, 38},  // width-bound
    {200, 40, 47, 0, 106, 40}, // height-bound: 80 half-pixel rows are 106 columns at 4:3
    {80, 24, 8, 0, 64, 24},    // the default size: 48 half-pixel rows are 64 columns
};

// ScreenCells already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class GraphicsCells : public ScreenCells, public testing::WithParamInterface<GraphicsCase> {};

// 320 x 200: top half colour 1, bottom half colour 2, the left column of pixels colour 3.
TEST_P(GraphicsCells, HalfBlocksFillACentred4To3Area)
{
    const GraphicsCase& c = GetParam();
    bios_call(0x0013);
    set_dac(1, 63, 0, 0);
    set_dac(2, 0, 0, 63);
    for (uint32_t y = 0; y < 200; ++y)
        for (uint32_t x = 0; x < 320; ++x)
            mem_write(0xA000, uint16_t(y * 320 + x), y < 100 ? 1 : 2);
    TerminalFrame f;
    build_terminal_frame(c.columns, c.rows, f);
    ASSERT_EQ(f.columns, c.columns);
    ASSERT_EQ(f.rows, c.rows);
    const int mid = c.left + c.width / 2;
    // 2580h is the upper half block: the foreground paints the upper half-pixel and the background
    // the lower one. A cell well inside one area therefore has the same colour in both.
    EXPECT_EQ(cell(f, mid, c.top).code, 0x2580u);
    EXPECT_EQ(cell(f, mid, c.top).fg, 0xFF0000u);
    EXPECT_EQ(cell(f, mid, c.top).bg, 0xFF0000u);
    EXPECT_EQ(cell(f, mid, c.top + c.height - 1).fg, 0x0000FFu);
    EXPECT_EQ(cell(f, mid, c.top + c.height - 1).bg, 0x0000FFu);
    EXPECT_EQ(cell(f, c.left + c.width - 1, c.top).code, 0x2580u);
    // The checks outside the picture run just where a margin exists. At 100 x 40 the picture
    // touches both sides, and a look at column -1 would read the wrong cell.
    if (c.top > 0) {
        EXPECT_EQ(cell(f, mid, c.top - 1).code, uint32_t(' '));
    }
    if (c.top + c.height < c.rows) {
        EXPECT_EQ(cell(f, mid, c.top + c.height).code, uint32_t(' '));
    }
    if (c.left > 0) {
        EXPECT_EQ(cell(f, c.left - 1, c.top).code, uint32_t(' '));
    }
    if (c.left + c.width < c.columns) {
        EXPECT_EQ(cell(f, c.left + c.width, c.top).code, uint32_t(' '));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, GraphicsCells, testing::ValuesIn(GRAPHICS_CASES));

TEST_F(ScreenCells, ACellOverAnEdgeSplitsItsHalvesAtTheEdge)
{
    bios_call(0x0013);
    set_dac(1, 63, 63, 63);
    set_dac(2, 0, 0, 0);
    // 40 x 15 cells over 320 x 200: cell row 1 takes scan lines 13-19 in its upper half and
    // 20-25 in its lower one. Lines 0-22 light, the rest dark: the lower half is mixed.
    for (uint32_t y = 0; y < 200; ++y)
        for (uint32_t x = 0; x < 320; ++x)
            mem_write(0xA000, uint16_t(y * 320 + x), y < 23 ? 1 : 2);
    TerminalFrame f;
    build_terminal_frame(40, 15, f);
    const TerminalCell& c = cell(f, 20, 1);
    EXPECT_EQ(c.fg, 0xFFFFFFu);
    EXPECT_NE(c.bg, 0xFFFFFFu);
    EXPECT_NE(c.bg, 0x000000u) << "the lower half averages its scan lines";
    EXPECT_EQ(cell(f, 20, 3).fg, 0x000000u);
}

} // namespace
