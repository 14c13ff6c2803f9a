/*
 * Drives the frame that picture writers share, from the choice of the output name to the closing
 * report, against an emulated machine with its own screen, clock, keyboard script and heaps. A
 * test that saves enters a scratch directory and paints a picture first, because writer_begin
 * looks for an existing file and keeps a strip of the screen. It then goes through writer_begin,
 * writer_create, the put and flush calls and writer_end, with one WriterState carrying the name,
 * the buffers and the open file between them. Keys are scripted before the call that reads them,
 * and leftover keys show how many were taken. Results are read back from the screen, the directory
 * and the free memory.
 */
#include "writers/writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/picture_state.h"
#include "base/text_services.h"
#include "display/palette_bank.h"
#include "platform/machine.h"
#include "tests/support/gif_builder.h"
#include "tests/support/interrupt_calls.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/screen_fixture.h"

namespace {
// Near-heap bytes asked of writer_begin throughout. The near-heap test below leaves one byte less
// than this, so both must go by the same constant.
constexpr uint16_t NEAR_SIZE = 32010;

void touch(const std::string& name)
{
    std::ofstream(name) << "old";
}

std::vector<uint8_t> whole_screen()
{
    return screen_indexes(picture.screen_width, picture.screen_height);
}

// One run of the name question: the files already there, the keys typed, and the name that must
// result from the base name PIC and the extension .PCX.
struct NameCase {
    const char* what;
    std::vector<std::string> existing;
    std::string keys;
    std::string name;
};
// In "q7yNEW{Enter}" the q and the 7 answer nothing, y opens the entry, and NEW gains the
// extension to give NEW.PCX. A typed name holds twelve characters, so the M of the thirteen
// letters is dropped and .PCX still follows the twelve. A typed name that exists brings the
// question back, which is why one of the cases needs a closing n.
const NameCase NAME_CASES[] = {
    {"no file of the name: no question", {}, "", "PIC.PCX"},
    {"N keeps the name", {"PIC.PCX"}, "n", "PIC.PCX"},
    {"a lower-case file is found too", {"pic.pcx"}, "N", "PIC.PCX"},
    {"other keys are shown but do not answer", {"PIC.PCX"}, "q7yNEW{Enter}", "NEW.PCX"},
    {"a new name that exists is asked about", {"PIC.PCX", "NEW.PCX"}, "yNEW{Enter}n", "NEW.PCX"},
    {"and may be changed again", {"PIC.PCX", "NEW.PCX"}, "yNEW{Enter}yTHIRD{Enter}", "THIRD.PCX"},
    {"a name with a dot is used as typed", {"PIC.PCX"}, "yNAME.T{Enter}", "NAME.T"},
    {"Enter at once leaves the extension", {"PIC.PCX"}, "y{Enter}", ".PCX"},
    {"a thirteenth character is ignored", {"PIC.PCX"}, "yABCDEFGHIJKLM{Enter}", "ABCDEFGHIJKL.PCX"},
    {"Backspace takes back, and does nothing on an empty name",
     {"PIC.PCX"},
     "y{Bksp}AB{Bksp}C{Enter}",
     "AC.PCX"},
    {"function and cursor keys are ignored", {"PIC.PCX"}, "yA{F1}{Up}B{Enter}", "AB.PCX"},
};

class NameDialogue : public testing::TestWithParam<NameCase> {};

TEST_P(NameDialogue, GivesTheNameAndReadsOnlyItsKeys)
{
    InScratchDirectory dir("writer_names");
    for (const std::string& name : GetParam().existing)
        touch(name);
    show_painted_picture(VGA_320, 320, 200, mixed_pattern(256));
    // The extra X is a marker behind the dialogue's own keys. A dialogue that read one key too
    // many would swallow it, and one that stopped early would leave another key in front of it.
    set_key_script(GetParam().keys + "X");

    WriterState state;
    ASSERT_EQ(writer_begin(state, "PIC", ".PCX", NEAR_SIZE), 0);
    EXPECT_STREQ(state.output_name, GetParam().name.c_str());
    EXPECT_EQ(console_getch(), 'X'); // the dialogue took exactly its own keys
    writer_end(state, 0);
}
INSTANTIATE_TEST_SUITE_P(Cases, NameDialogue, testing::ValuesIn(NAME_CASES));

// With no PICTURE.GIF in the directory there is nothing to ask, so the screen must stay untouched
// pixel for pixel. The extension goes into the state's own copy of the name, not into the caller's
// string.
TEST(WriterBegin, WithoutADialogueDrawsNothingAndKeepsTheBaseName)
{
    InScratchDirectory dir("writer_quiet");
    show_painted_picture(VGA_320, 320, 200, mixed_pattern(256));
    const std::vector<uint8_t> before = whole_screen();
    const char base[] = "PICTURE";
    WriterState state;
    ASSERT_EQ(writer_begin(state, base, ".GIF", NEAR_SIZE), 0);
    EXPECT_EQ(whole_screen(), before);
    EXPECT_STREQ(base, "PICTURE");
    writer_end(state, 0);
}

// Forty letters cannot fit, so the base name is shortened and the extension kept whole. The result
// fills the array up to its last byte, which the terminating zero takes.
TEST(WriterBegin, CutsAnOverlongBaseNameBeforeTheExtension)
{
    InScratchDirectory dir("writer_long");
    show_painted_picture(VGA_320, 320, 200, mixed_pattern(256));
    const std::string base(40, 'B');
    WriterState state;
    ASSERT_EQ(writer_begin(state, base.c_str(), ".LBM", NEAR_SIZE), 0);
    const std::string name = state.output_name;
    EXPECT_EQ(name.size(), size_t(OUTPUT_NAME_SIZE - 1));
    EXPECT_EQ(name.substr(name.size() - 4), ".LBM");
    writer_end(state, 0);
}

// At 800 pixels the strip takes 81 rows of 800 bytes, which is 64800 bytes or 4050 paragraphs of
// 16. The refusal must come before anything is drawn and must leave no far block recorded in the
// state.
TEST(WriterBegin, RefusesAFarBlockSmallerThanTheStrip)
{
    InScratchDirectory dir("writer_far");
    show_painted_picture(VGA_800, 800, 600, mixed_pattern(256));
    const std::vector<uint8_t> before = whole_screen();
    const uint16_t largest = largest_free_paragraphs();
    const uint16_t strip_paragraphs = 81 * 800 / 16;
    // Takes the largest block down to 4049 paragraphs, one fewer than the strip needs.
    ASSERT_NE(alloc_paragraphs(uint16_t(largest - strip_paragraphs + 1)), 0);

    WriterState state;
    EXPECT_EQ(writer_begin(state, "PIC", ".PCX", NEAR_SIZE), ERR_MEMORY);
    EXPECT_EQ(state.far_block, 0);
    EXPECT_EQ(whole_screen(), before);
}

// Here the far block is already taken when the near heap turns out too small, so writer_end must
// still be called after the failed begin to give that block back. The message is looked for on
// standard output.
TEST(WriterBegin, RefusesTooLittleNearHeapAfterSayingSo)
{
    InScratchDirectory dir("writer_near");
    show_painted_picture(VGA_320, 320, 200, mixed_pattern(256));
    const uint16_t far_free = largest_free_paragraphs();
    // Leaves NEAR_SIZE - 1 bytes of the largest near block, the closest possible miss.
    ASSERT_NE(near_malloc(near_largest_free() - NEAR_SIZE + 1), nullptr);

    testing::internal::CaptureStdout();
    WriterState state;
    const int16_t status = writer_begin(state, "PIC", ".PCX", NEAR_SIZE);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, ERR_MEMORY);
    EXPECT_NE(out.find("No near mem"), std::string::npos);
    // A failing status makes writer_end wait for a key, so one must be scripted before the call.
    set_key_script("X");
    writer_end(state, status);
    release_under_result_lines(); // the copy of the screen under the report, kept on purpose
    EXPECT_EQ(largest_free_paragraphs(), far_free); // the far block went back to DOS
}

// The strip comes back exactly, also in a 16-colour mode whose planes pass 64 KB, where a
// read-back may have left bank 1 mapped.
struct StripCase {
    // A 1024 by 768 plane takes 98304 bytes and so runs over into a second 64 KB bank, while a 640
    // by 480 plane takes 38400 and fits in one. That is why the last case alone starts from bank
    // 1.
    PaintedMode mode;
    uint16_t width, height;
    uint8_t bank_left;
};
const StripCase STRIP_CASES[] = {
    {VGA_320, 320, 200, 0},
    {VGA_800, 800, 600, 0},
    {EGA_640, 640, 480, 0},
    {EGA_1024, 1024, 768, 1},
};
class Strip : public testing::TestWithParam<StripCase> {};

TEST_P(Strip, IsRestoredUnderThePrompts)
{
    const StripCase& c = GetParam();
    // A pattern of columns only: the same whichever 64 KB of a plane a line is painted through.
    show_painted_picture(c.mode, c.width, c.height,
                         [](uint16_t x, uint16_t) { return uint8_t((x / 3) % 16); });
    // A hundred rows reach past the 81 of the strip, so the comparison also catches a restore that
    // spills over its lower edge.
    const std::vector<uint8_t> before = screen_indexes(picture.screen_width, 100);
    WriterState state;
    ASSERT_EQ(writer_begin(state, "PIC", ".PCX", NEAR_SIZE), 0);
    current_bank = c.bank_left;
    select_bank();
    draw_text(0, 0, 15, "exists. Change name?  ");
    draw_text(3, 0, 15, "Please stand by.");
    // Proves that the two texts really changed the strip. Without this check a restore_strip that
    // did nothing would pass.
    EXPECT_NE(screen_indexes(picture.screen_width, 100), before);
    // Set once more because drawing and reading back may have selected another bank, and
    // restore_strip has to cope with the one given in the case.
    current_bank = c.bank_left;
    select_bank();
    restore_strip(state);
    EXPECT_EQ(screen_indexes(picture.screen_width, 100), before);
    writer_end(state, 0);
}
INSTANTIATE_TEST_SUITE_P(Modes, Strip, testing::ValuesIn(STRIP_CASES));

// Only a save that succeeded replaces the old PIC.PCX; any other leaves it, and nothing else.
struct EndCase {
    // What writer_end must do for one status: the text on row 4, whether it waits for a key, and
    // whether the new file takes the place of the old one.
    int16_t status;
    const char* result_line; // null: row 4 is left as it is
    bool waits;
    bool replaced;
};
// The status -300 stands for one without a text of its own. Row 4 then stays as it was, but the
// wait and the removal of the new file are the same as for the other failures.
const EndCase END_CASES[] = {
    {0, "File saved as PIC.PCX", false, true},
    {ERR_MEMORY, "Not enough memory", true, false},
    {ERR_OUTPUT, "Can't open PIC.PCX", true, false},
    {ERR_FILE, "File error, disk probably full", true, false},
    {-300, nullptr, true, false},
};
class WriterEnd : public testing::TestWithParam<EndCase> {};

TEST_P(WriterEnd, ReportsWaitsAndCleansUp)
{
    const EndCase& c = GetParam();
    InScratchDirectory dir("writer_end");
    show_painted_picture(VGA_320, 320, 200, mixed_pattern(256));
    // Both heaps are measured before writer_begin, so that the comparison at the end covers what
    // begin, create and end take between them.
    const uint16_t far_free = largest_free_paragraphs();
    const size_t near_free = near_largest_free();
    WriterState state;
    ASSERT_EQ(writer_begin(state, "PIC", ".PCX", NEAR_SIZE), 0);
    std::ofstream("PIC.PCX") << "old"; // after the question, which would change the screen
    ASSERT_EQ(writer_create(state), 0);
    // Two keys tell the outcomes apart: a wait consumes X and leaves Y, while a report that does
    // not wait leaves X.
    set_key_script("XY");
    writer_end(state, c.status);
    const std::vector<uint8_t> shown = whole_screen();

    EXPECT_EQ(console_getch(), c.waits ? 'Y' : 'X');
    // Nothing is written to the new file, so a replaced PIC.PCX has 0 bytes and a kept one has the
    // 3 of "old".
    EXPECT_EQ(file_bytes("PIC.PCX").size(), c.replaced ? 0u : 3u);
    // One entry in either case: the file being written must have become PIC.PCX or be gone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1);
    EXPECT_NE(under_result_lines.far_block, 0); // the screen under the report is kept...
    release_under_result_lines();               // ...until the picture is drawn again
    EXPECT_EQ(largest_free_paragraphs(), far_free);
    EXPECT_EQ(near_largest_free(), near_free);

    // The same lines drawn by hand over the same picture.
    show_painted_picture(VGA_320, 320, 200, mixed_pattern(256));
    if (c.result_line)
        draw_text(4, 0, 15, c.result_line);
    // Row 5 is expected for success too, although writer_end does not wait then.
    draw_text(5, 0, 15, "Press Enter to continue");
    EXPECT_EQ(shown, whole_screen());
}
INSTANTIATE_TEST_SUITE_P(Statuses, WriterEnd, testing::ValuesIn(END_CASES));

// Writes 5000 bytes where the disk takes 1024. The stream may report that at once or hold bytes
// back until the close, so both ways are followed to the same end: a wait for a key and an empty
// directory, since no older file existed.
TEST(WriterEnd, CountsAFailedCloseAsAFullDisk)
{
    InScratchDirectory dir("writer_close");
    show_painted_picture(VGA_320, 320, 200, mixed_pattern(256));
    WriterState state;
    ASSERT_EQ(writer_begin(state, "PIC", ".PCX", NEAR_SIZE), 0);
    ASSERT_EQ(writer_create(state), 0);
    const std::vector<uint8_t> data(5000, 0x55);
    set_key_script("XY");
    {
        FileSizeLimit limit(1024);
        // Whatever the stream holds back reaches the disk at the close at the latest.
        if (stream_write(state.output_file, data.data(), uint32_t(data.size())) == data.size())
            writer_end(state, 0);
        else
            writer_end(state, ERR_FILE);
    }
    EXPECT_EQ(console_getch(), 'Y'); // the failure waited for a key
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 0);
}

// The value returned is the number of bytes now in the buffer: 20000, then 32000 after 12000 more.
// One further byte would pass the limit, so the buffer goes to the file first and the count starts
// again at 1. The file must end up with all 32001 bytes in order.
TEST(PutBytes, BuffersUpToTheLimitAndWritesInOrder)
{
    InScratchDirectory dir("writer_put");
    show_painted_picture(VGA_320, 320, 200, mixed_pattern(256));
    WriterState state;
    ASSERT_EQ(writer_begin(state, "PUT", ".BIN", NEAR_SIZE), 0);
    ASSERT_EQ(writer_create(state), 0);
    std::vector<uint8_t> all;
    std::vector<uint8_t> part(20000);
    for (size_t i = 0; i < part.size(); ++i)
        part[i] = uint8_t(i * 7);
    EXPECT_EQ(put_bytes(state, part.data(), 20000, PUT_LIMIT), 20000);
    EXPECT_EQ(put_bytes(state, part.data(), 12000, PUT_LIMIT), 32000); // just fits
    EXPECT_EQ(put_bytes(state, part.data() + 5, 1, PUT_LIMIT), 1);     // written first
    // The last byte is still only in the buffer here, and the flush takes it to the file.
    EXPECT_EQ(flush_bytes(state), 0);
    all.insert(all.end(), part.begin(), part.end());
    all.insert(all.end(), part.begin(), part.begin() + 12000);
    all.push_back(part[5]);
    writer_end(state, 0);
    EXPECT_EQ(file_bytes("PUT.BIN"), all);
}

// Three words fill a limit of 3, so the fourth pushes them out and is then alone in the buffer. On
// disk 0x1234 becomes 34 12, whatever the byte order of the machine that runs the test.
TEST(PutWords, WritesLowBytesFirst)
{
    InScratchDirectory dir("writer_words");
    show_painted_picture(VGA_320, 320, 200, mixed_pattern(256));
    WriterState state;
    ASSERT_EQ(writer_begin(state, "PUT", ".BIN", NEAR_SIZE), 0);
    ASSERT_EQ(writer_create(state), 0);
    const uint16_t words[] = {0x1234, 0xABCD, 0x00FF};
    EXPECT_EQ(put_words(state, words, 3, PUT_WORDS_LIMIT), 3);
    EXPECT_EQ(put_words(state, words, 1, 3), 1); // the three before are written first
    EXPECT_EQ(flush_words(state), 0);
    writer_end(state, 0);
    const std::vector<uint8_t> expected = {0x34, 0x12, 0xCD, 0xAB, 0xFF, 0x00, 0x34, 0x12};
    EXPECT_EQ(file_bytes("PUT.BIN"), expected);
}

// The 30000 bytes fit in the buffer, so the short write shows up in the flush, not in put_bytes.
// That status goes on to writer_end, which must remove the partial file.
TEST(PutBytes, ReportsAShortWrite)
{
    InScratchDirectory dir("writer_short");
    show_painted_picture(VGA_320, 320, 200, mixed_pattern(256));
    WriterState state;
    ASSERT_EQ(writer_begin(state, "PUT", ".BIN", NEAR_SIZE), 0);
    ASSERT_EQ(writer_create(state), 0);
    const std::vector<uint8_t> data(30000, 0xAA);
    int16_t status;
    {
        FileSizeLimit limit(4096);
        put_bytes(state, data.data(), 30000, PUT_LIMIT);
        status = flush_bytes(state);
    }
    EXPECT_EQ(status, ERR_FILE);
    set_key_script("X");
    writer_end(state, status);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 0);
}

// Bits 0 to 2 of an EGA colour give blue, green and red 170 each, and bits 3 to 5 add 85 in the
// same order. So 0x01 is blue 170, 0x08 is blue 85, 0x09 is blue 255, and 0x12 has both green bits
// and gives green 255.
TEST(EgaToRgb, GivesFourLevelsPerComponent)
{
    boot_machine();
    const uint8_t ega[16] = {0x00, 0x3F, 0x01, 0x08, 0x09, 0x02, 0x10, 0x04,
                             0x20, 0x24, 0x07, 0x38, 0x12, 0x2D, 0x1B, 0x36};
    const uint8_t expected[48] = {0,  0,   0,   255, 255, 255, 0,   0,   170, 0,   0,   85,
                                  0,  0,   255, 0,   170, 0,   0,   85,  0,   170, 0,   0,
                                  85, 0,   0,   255, 0,   0,   170, 170, 170, 85,  85,  85,
                                  0,  255, 0,   255, 0,   255, 0,   255, 255, 255, 255, 0};
    for (int i = 0; i < 16; ++i)
        picture.ega_palette[i] = ega[i];
    uint8_t table[48];
    ega_to_rgb(table);
    EXPECT_EQ(std::vector<uint8_t>(table, table + 48),
              std::vector<uint8_t>(expected, expected + 48));
}

TEST(WriterPause, LastsAboutAThirdOfASecondOfTheClock)
{
    boot_machine();
    // DOS function 2Ch returns hour and minute in CX, second and hundredth in DX. One minute, 2
    // seconds and 50 hundredths past midnight becomes 6250.
    auto hundredths = [] {
        Regs r = dos_call(0x2C00);
        return ((high_byte(r.cx) * 60 + low_byte(r.cx)) * 60 + high_byte(r.dx)) * 100 +
               low_byte(r.dx);
    };
    const int start = hundredths();
    writer_pause();
    const int passed = hundredths() - start;
    EXPECT_GE(passed, 30);
    EXPECT_LT(passed, 100);
}
} // namespace
