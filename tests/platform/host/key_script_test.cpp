/*
 * Feeds scripted keys, waits and screen dumps to the emulated DOS machine and checks what a
 * program sees through its console, clock and interrupt calls. A test resets the machine first and
 * then sets its script, which is played as the program asks for input. Time is virtual: polls,
 * clock readings and waiting key reads move it on, so waits of seconds cost no real time. The
 * Ctrl-C tests run in child processes, because the path they take ends the process.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos_vectors.h"
#include "platform/host/host.h"
#include "platform/host/key_script.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/runtime_library.h"
#include "tests/support/interrupt_calls.h"
#include "tests/support/machine_fixture.h"

namespace {

// Reads exactly as many codes as the caller expects. One read more would find the script used up
// and take the Ctrl-C path, ending the test program.
std::vector<int> keys_typed(const std::string& script, size_t count)
{
    reset_machine(MachineConfig{});
    set_key_script(script);
    std::vector<int> keys;
    for (size_t i = 0; i < count; ++i)
        keys.push_back(console_getch());
    return keys;
}

// The keys are codes as console_getch returns them, not keystrokes: an extended key takes two
// reads, a 0 and then its scan code, so {F1} adds 0 and 3Bh.
struct NamedKeyCase {
    const char* script;
    std::vector<int> keys;
};

const NamedKeyCase NAMED_KEY_CASES[] = {
    {"aZ 9", {'a', 'Z', ' ', '9'}},
    {"{Enter}{Esc}{Bksp}", {0x0D, 0x1B, 0x08}},
    {"{F1}{F2}{F3}{F4}{F5}", {0, 0x3B, 0, 0x3C, 0, 0x3D, 0, 0x3E, 0, 0x3F}},
    {"{F6}{F7}{F8}{F9}{F10}", {0, 0x40, 0, 0x41, 0, 0x42, 0, 0x43, 0, 0x44}},
    {"{Alt-F10}", {0, 0x71}},
    {"{Up}{Down}{Left}{Right}", {0, 0x48, 0, 0x50, 0, 0x4B, 0, 0x4D}},
    {"{PgUp}{PgDn}", {0, 0x49, 0, 0x51}},
    {"x{wait:2}y", {'x', 'y'}},
};

class NamedKeys : public testing::TestWithParam<NamedKeyCase> {};

TEST_P(NamedKeys, ArriveAsDosKeyCodes)
{
    EXPECT_EQ(keys_typed(GetParam().script, GetParam().keys.size()), GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(Scripts, NamedKeys, testing::ValuesIn(NAMED_KEY_CASES));

TEST(KeyScriptSyntax, MalformedScriptsAreRejectedWithAReason)
{
    // Names are case-sensitive ({enter} fails), function keys stop at F10, a brace cannot stand
    // for itself, and an action needs its argument.
    for (const char* bad :
         {"{", "{Enter", "}", "a}b", "{Foo}", "{F11}", "{enter}", "{wait:}", "{wait:x}",
          "{wait:-1}", "{wait:999999}", "{shot:}", "{text:}", "{mode:}", "{zoom:3}", "{{Enter}}"}) {
        SCOPED_TRACE(bad);
        std::string error;
        EXPECT_FALSE(parse_key_script(bad, &error));
        EXPECT_FALSE(error.empty());
    }
    // The empty script is valid, and a null error pointer is allowed when the reason is not
    // wanted.
    for (const char* good : {"", "abc", "{wait:0}", "{shot:a.png}{text:t.txt}{attrs:a.txt}",
                             "{mode:m.txt}", "{Ctrl-C}", "{wait:86400}"}) {
        SCOPED_TRACE(good);
        EXPECT_TRUE(parse_key_script(good, nullptr));
    }
}

struct WaitCase {
    const char* script;
    uint32_t ms;
};

// Seconds with at most two decimals become milliseconds: 0.05 gives 50. Leading zeros are
// accepted, and the limit of one day, 86400 s, is itself allowed.
const WaitCase WAIT_CASES[] = {
    {"{wait:0}", 0},
    {"{wait:2}", 2000},
    {"{wait:0.25}", 250},
    {"{wait:1.5}", 1500},
    {"{wait:0.05}", 50},
    {"{wait:00.10}", 100},
    {"{wait:86400}", 86400000},
    {"{wait:86400.00}", 86400000},
};

TEST(KeyScriptSyntax, WaitsTakeSecondsToTheHundredth)
{
    for (const WaitCase& c : WAIT_CASES) {
        SCOPED_TRACE(c.script);
        std::deque<ScriptItem> items;
        ASSERT_TRUE(parse_script(c.script, items, nullptr));
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].kind, ITEM_WAIT);
        EXPECT_EQ(items[0].ms, c.ms);
    }
    // These break the limit (86400.01), the two decimals (0.125) or the form: digits are needed on
    // both sides of the point, with no sign, space or exponent.
    for (const char* bad : {"{wait:86400.01}", "{wait:86401}", "{wait:0.001}", "{wait:0.125}",
                            "{wait:1.}", "{wait:.5}", "{wait:1.2.3}", "{wait:1,5}", "{wait:+1}",
                            "{wait: 1}", "{wait:1e3}", "{wait:123456}"}) {
        SCOPED_TRACE(bad);
        std::deque<ScriptItem> items;
        std::string error;
        EXPECT_FALSE(parse_script(bad, items, &error));
        EXPECT_NE(error.find("seconds 0 to 86400"), std::string::npos) << error;
    }
}

TEST(KeyScriptTime, AWaitHoldsTheNextKeyBackInVirtualTime)
{
    reset_machine(MachineConfig{});
    set_key_script("a{wait:3}b");
    EXPECT_TRUE(console_kbhit());
    EXPECT_EQ(console_getch(), 'a');
    int32_t start = time_seconds();
    int polls = 0;
    while (!console_kbhit())
        ++polls;
    // Three seconds at 10 ms a poll is about 300 polls; the bounds leave room for other calls that
    // cost time.
    EXPECT_GE(polls, 250); // 10 ms a poll
    EXPECT_LE(polls, 320);
    EXPECT_GE(time_seconds() - start, 3);
    EXPECT_EQ(console_getch(), 'b');
}

TEST(KeyScriptTime, AKeyReadJumpsToTheWaitsEnd)
{
    reset_machine(MachineConfig{});
    set_key_script("{wait:5}q");
    int32_t start = time_seconds();
    // A blocking read does not poll: it moves the clock to the end of the wait and returns the
    // key. The count is in whole seconds, so 5 s may show as 6.
    EXPECT_EQ(console_getch(), 'q');
    int32_t waited = time_seconds() - start;
    EXPECT_GE(waited, 5);
    EXPECT_LE(waited, 6);
}

// The DOS clock (2Ch) as milliseconds since midnight.
int64_t clock_ms()
{
    Regs r = dos_call(0x2C00);
    // Function 2Ch returns the hour in CH, minute in CL, second in DH and hundredths in DL. For
    // 01:02:03.04, CX is 0102h and DX 0304h, giving ((1 x 60 + 2) x 60 + 3) x 1000 + 40 = 3723040.
    // The value falls back to 0 at midnight, so differences hold only within a day.
    return ((int64_t(r.cx >> 8) * 60 + (r.cx & 0xFF)) * 60 + (r.dx >> 8)) * 1000 +
           (r.dx & 0xFF) * 10;
}

// An animation's loop: look for a key, read the clock, again. The clock moves on at every
// reading, by no more than the two calls cost, and the key comes when it says 1.5 s.
TEST(KeyScriptTime, TheClockRunsOnEvenlyWhileAWaitIsPending)
{
    reset_machine(MachineConfig{});
    set_key_script("{wait:1.5}x");
    int64_t start = clock_ms();
    int64_t last = start;
    while (!console_kbhit()) {
        int64_t now = clock_ms();
        ASSERT_GT(now, last);
        ASSERT_LE(now - last, 20);
        last = now;
    }
    // The last reading before the key was seen must lie within 10 ms, one clock step, of the 1500
    // ms wait.
    EXPECT_GE(last - start, 1490);
    EXPECT_LE(last - start, 1510);
    EXPECT_EQ(console_getch(), 'x');
}

// A program busy with the clock alone (a delay loop) does not hold the script's time back:
// the waits, counted from the key taken and through the action between them, are over when it
// next looks, and the action is written then.
TEST(KeyScriptTime, AWaitEndsWhileTheProgramOnlyReadsTheClock)
{
    std::string dir = scratch_directory("key_script_clock");
    reset_machine(MachineConfig{});
    set_key_script("x{wait:1}{mode:" + dir + "/m}{wait:0.5}y");
    EXPECT_EQ(console_getch(), 'x');
    int64_t start = clock_ms();
    // The body is empty because reading the clock is what moves it. 2000 ms outlasts both waits
    // together, 1000 + 500.
    while (clock_ms() - start < 2000) {
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/m")) << "actions wait for a look for input";
    EXPECT_TRUE(console_kbhit());
    EXPECT_TRUE(std::filesystem::exists(dir + "/m"));
    EXPECT_EQ(console_getch(), 'y');
}

TEST(KeyScriptTime, AKeyReadWaitsAFractionOfASecond)
{
    reset_machine(MachineConfig{});
    set_key_script("{wait:0.25}a{wait:1.5}b");
    int64_t start = clock_ms();
    EXPECT_EQ(console_getch(), 'a');
    int64_t between = clock_ms();
    EXPECT_EQ(console_getch(), 'b');
    int64_t end = clock_ms();
    EXPECT_GE(between - start, 250);
    // The 10 ms of slack covers one hundredth, the finest step the DOS clock can show.
    EXPECT_LE(between - start, 260);
    EXPECT_GE(end - between, 1500);
    EXPECT_LE(end - between, 1510);
}

TEST(KeyScriptTime, VirtualClockStartsAtTheSameMomentEveryRun)
{
    reset_machine(MachineConfig{});
    int32_t first = time_seconds();
    reset_machine(MachineConfig{});
    EXPECT_EQ(time_seconds(), first);
    Regs r = dos_call(0x2A00);
    // Function 2Ah gives the year in CX, the month in DH and the day in DL: 0101h is 1 January.
    EXPECT_EQ(r.cx, 2026);
    EXPECT_EQ(r.dx, 0x0101);
}

TEST(KeyScriptDumps, TextAndAttributesAreWrittenWhenTheProgramAsksForInput)
{
    std::string dir = scratch_directory("key_script_dumps");
    reset_machine(MachineConfig{});
    const std::string text_file = dir + "/text.txt";
    const std::string attrs_file = dir + "/attrs.txt";
    set_key_script("{text:" + text_file + "}{attrs:" + attrs_file + "}x");
    // Written straight to text memory, character then attribute, after the script is set: the dump
    // must show the screen as it is at the read, not when the script was given.
    mem_write(0xB800, 0, 'H');
    mem_write(0xB800, 1, 0x1E);
    mem_write(0xB800, 2, 0xB3); // a box-drawing character of code page 437
    mem_write(0xB800, 3, 0x04);
    EXPECT_FALSE(std::filesystem::exists(text_file));
    EXPECT_EQ(console_getch(), 'x');

    std::ifstream text(text_file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 25u);
    // The file is UTF-8: H takes one byte and the box character three, hence four bytes.
    EXPECT_EQ(lines[0].substr(0, 4), "H\u2502");
    std::ifstream attrs(attrs_file);
    std::string first;
    std::getline(attrs, first);
    // A cell is two hex digits, with a space between cells but none after the last: 80 x 3 - 1 =
    // 239.
    EXPECT_EQ(first.size(), 80u * 3 - 1);
    EXPECT_EQ(first.substr(0, 6), "1E 04 ");
}

TEST(KeyScriptDumps, TheModeLineNamesTheModeOnTheScreen)
{
    std::string dir = scratch_directory("key_script_mode");
    reset_machine(MachineConfig{});
    // A dump placed after a key waits for the next read, so the mode set in between is the one it
    // names.
    set_key_script("{mode:" + dir + "/0}a{mode:" + dir + "/1}b{mode:" + dir + "/2}c");
    EXPECT_EQ(console_getch(), 'a');
    Regs r{};
    r.ax = 0x0012;
    int10(r);
    EXPECT_EQ(console_getch(), 'b');
    r.ax = 0x0013;
    int10(r);
    EXPECT_EQ(console_getch(), 'c');
    std::ifstream in0(dir + "/0"), in1(dir + "/1"), in2(dir + "/2");
    std::string text, planar, packed;
    std::getline(in0, text);
    std::getline(in1, planar);
    std::getline(in2, packed);
    EXPECT_EQ(text, "80x25 text");
    EXPECT_EQ(planar, "640x480x16");
    EXPECT_EQ(packed, "320x200x256");
}

void recording_handler()
{
    // Leaves at once with a status of its own, so the parent can tell that the handler ran from
    // the default exit with 1.
    _exit(42);
}

// The script holds one key, so the second read finds nothing and ends the program with status 1.
// In the second case no script is set, and a mere poll is enough to enter the vector 23h handler.
TEST(CtrlC, AUsedUpScriptTakesTheCtrlCPath)
{
    EXPECT_EXIT(
        {
            reset_machine(MachineConfig{});
            set_key_script("a");
            console_getch();
            console_getch();
        },
        testing::ExitedWithCode(1), "");
    EXPECT_EXIT(
        {
            reset_machine(MachineConfig{});
            set_vector(0x23, recording_handler);
            console_kbhit();
        },
        testing::ExitedWithCode(42), "");
}

// Both ways of looking for input must notice the key; the characters after it are never reached.
TEST(CtrlC, TheCtrlCKeyEntersTheInstalledHandler)
{
    for (bool poll : {false, true}) {
        SCOPED_TRACE(poll);
        EXPECT_EXIT(
            {
                reset_machine(MachineConfig{});
                set_vector(0x23, recording_handler);
                set_key_script("{Ctrl-C}more");
                if (poll)
                    console_kbhit();
                else
                    console_getch();
            },
            testing::ExitedWithCode(42), "");
    }
}

// The signal only marks a break as pending; a DOS call acts on it. Without host_catch_break,
// raising SIGINT would kill the child by its default action. Status 3 means that no call entered
// the handler.
TEST(CtrlC, SigintEntersTheHandlerAtTheNextDosCallWithInterruptsEnabled)
{
    EXPECT_EXIT(
        {
            reset_machine(MachineConfig{});
            set_vector(0x23, recording_handler);
            host_catch_break();
            disable_interrupts();
            std::raise(SIGINT);
            time_seconds(); // held off while interrupts are disabled
            enable_interrupts();
            time_seconds();
            _exit(3);
        },
        testing::ExitedWithCode(42), "");
}

TEST(Vectors, SetAndGetThroughDosAndRestore)
{
    reset_machine(MachineConfig{});
    InterruptHandler original = get_vector(0x23);
    ASSERT_NE(original, nullptr);
    // AH = 25h sets and 35h gets a vector, with its number in AL. The handler travels as a host
    // pointer in the data argument.
    dos_call(0x2523, 0, 0, 0, reinterpret_cast<void*>(&recording_handler));
    EXPECT_EQ(get_vector(0x23), &recording_handler);
    Regs r = dos_call(0x3523);
    EXPECT_EQ(r.data, reinterpret_cast<void*>(&recording_handler));
    // Puts the default handler back, so the recording one does not stay installed after this test.
    set_vector(0x23, original);
    EXPECT_EQ(get_vector(0x23), original);
}

} // namespace
