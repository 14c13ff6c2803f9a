/*
 * Checks that command-line arguments are turned into a run mode plus a directory and file name,
 * and that adapter detection and program exit behave as set. The parser returns only the mode and
 * leaves the rest in globals such as dir_part, file_name and use_vga_modes, so the tests call it
 * and then read those. Real files on disk are needed because the same pattern means a menu when it
 * matches something and a single file when it does not. Refused arguments end the process, so
 * those are run as exit tests that look at the exit code.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/mode_config.h"
#include "base/program_exit.h"
#include "platform/dos_names.h"
#include "platform/runtime_library.h"
#include "tests/support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;

// Runs the parser over a copy of the arguments (it upper-cases them in place).
RunMode parse(const std::vector<std::string>& args)
{
    // Takes the place of argv[0], the program name, so the arguments under test start at index 1.
    std::vector<std::string> storage = {"LUMO"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers are taken only after storage has stopped growing; a later insert could move the
    // strings and leave argv dangling. The closing null is not counted in argc.
    for (std::string& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    return parse_command_line(int(storage.size()), argv.data());
}

void touch(const fs::path& path)
{
    // The temporary stream is destroyed at the end of this statement, so the file is written and
    // closed before the function returns.
    std::ofstream(path) << "GIF87a";
}

// A tree with pictures in CL\PICS and a file in CL; the current directory is the empty CL\WORK.
struct CommandLine : testing::Test {
    fs::path saved_directory;
    fs::path root;
    void SetUp() override
    {
        boot_machine();
        root = scratch_directory("cl");
        fs::create_directories(root / "pics");
        fs::create_directories(root / "work");
        touch(root / "pics" / "bird.gif");
        touch(root / "pics" / "cat.gif");
        touch(root / "top.gif");
        // Must be read before the change to WORK, since TearDown goes back to it; the current
        // directory belongs to the whole process and would carry over into later tests.
        saved_directory = fs::current_path();
        fs::current_path(root / "work");
    }
    void TearDown() override { fs::current_path(saved_directory); }
    std::string dos_root() const { return host_path_to_dos(root.string()); }
};

// Expected results for one argument list. In RUN_MENU the name is the full specification with its
// directory, as "..\PICS\*.*"; in RUN_ONEFILE it is the bare name and the directory stands only in
// dir.
struct SplitCase {
    std::vector<std::string> args;
    RunMode mode;
    const char* dir;
    const char* name;
};

// The fixture derives from testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class ExampleArguments : public CommandLine, public testing::WithParamInterface<SplitCase> {};

TEST_P(ExampleArguments, GiveRunModeDirectoryAndName)
{
    const SplitCase& c = GetParam();
    EXPECT_EQ(parse(c.args), c.mode);
    EXPECT_STREQ(dir_part, c.dir);
    EXPECT_STREQ(file_name, c.name);
}

// Paths are relative to the empty WORK directory. That is why "*.*" matches nothing and gives
// RUN_ONEFILE, while "..\*.*" finds TOP.GIF and gives RUN_MENU. A missing extension becomes ".GIF"
// for a plain name and ".*" for a menu pattern, and a slide file name is left without one.
const SplitCase SPLIT_CASES[] = {
    {{}, RUN_MENU, "", "*.*"},
    {{"..\\PICS"}, RUN_MENU, "..\\PICS\\", "..\\PICS\\*.*"},
    {{"..\\pics\\*.gif"}, RUN_MENU, "..\\PICS\\", "..\\PICS\\*.GIF"},
    {{"..\\PICS\\*"}, RUN_MENU, "..\\PICS\\", "..\\PICS\\*.*"},
    {{".."}, RUN_MENU, "..\\", "..\\*.*"},
    {{"..\\"}, RUN_MENU, "..\\", "..\\*.*"},
    {{"FOO"}, RUN_ONEFILE, "", "FOO.GIF"},
    {{"..\\PICS\\BIRD.GIF"}, RUN_ONEFILE, "..\\PICS\\", "BIRD.GIF"},
    {{"..\\PICS\\BIRD"}, RUN_ONEFILE, "..\\PICS\\", "BIRD.GIF"},
    {{"/@DEMO"}, RUN_SLIDES, "", "DEMO"},
    {{"/@demo.sld"}, RUN_SLIDES, "", "DEMO.SLD"},
    // "?" alone never gives the menu, nor does a "*" that matches nothing.
    {{"..\\PICS\\B?RD.GIF"}, RUN_ONEFILE, "..\\PICS\\", "B?RD.GIF"},
    {{"..\\PICS\\*.PCX"}, RUN_ONEFILE, "..\\PICS\\", "*.PCX"},
    {{"*.*"}, RUN_ONEFILE, "", "*.*"},
    {{"..\\*.*"}, RUN_MENU, "..\\", "..\\*.*"},
    // The last argument that sets the run mode decides; a directory before "/@" stays.
    {{"..\\PICS\\BIRD.GIF", "/@SHOW"}, RUN_SLIDES, "..\\PICS\\", "SHOW"},
    {{"/@SHOW", "..\\PICS\\BIRD.GIF"}, RUN_ONEFILE, "..\\PICS\\", "BIRD.GIF"},
    {{"..\\PICS", "FOO"}, RUN_ONEFILE, "", "FOO.GIF"},
    // An extension given earlier is used for a name without one.
    {{"..\\PICS\\X.GIF", "..\\PICS\\*"}, RUN_MENU, "..\\PICS\\", "..\\PICS\\*.GIF"},
    // Switches are not bare arguments.
    {{"/E", "/R", "..\\PICS"}, RUN_MENU, "..\\PICS\\", "..\\PICS\\*.*"},
    // Bytes above 7Fh are kept as they are; only a to z are raised.
    {{"\xE9t\xE9.gif"}, RUN_ONEFILE, "", "\xE9T\xE9.GIF"},
    {{""}, RUN_ONEFILE, "", ".GIF"},
    {{"/"}, RUN_MENU, "", "*.*"},
};
INSTANTIATE_TEST_SUITE_P(Table, ExampleArguments, testing::ValuesIn(SPLIT_CASES));

TEST_F(CommandLine, AbsolutePathsOnDriveC)
{
    std::string pics = dos_root() + "\\PICS";
    // The scratch path depends on the host. Below 40 characters, pics with "\*.*" added is at most
    // 43 long and fits the 49 allowed for a menu specification, so a long path fails here and not
    // as an exit inside parse.
    ASSERT_LT(pics.size(), 40u);
    EXPECT_EQ(parse({pics}), RUN_MENU);
    EXPECT_EQ(std::string(dir_part), pics + "\\");
    EXPECT_EQ(std::string(file_name), pics + "\\*.*");

    EXPECT_EQ(parse({pics + "\\BIRD.GIF"}), RUN_ONEFILE);
    EXPECT_EQ(std::string(dir_part), pics + "\\");
    EXPECT_STREQ(file_name, "BIRD.GIF");

    // A drive letter and a name with no "\" between them.
    std::string drive_only = "C:BIRD.GIF";
    EXPECT_EQ(parse({drive_only}), RUN_ONEFILE);
    EXPECT_STREQ(dir_part, "C:");
    EXPECT_STREQ(file_name, "BIRD.GIF");
}

// "C:", "C:*.*" and "C:NAME" are the current directory of drive C: (the host's), not its root.
TEST_F(CommandLine, ADriveAloneIsItsCurrentDirectory)
{
    // Patterns on a bare "C:" can match only if the current directory holds pictures, so this test
    // leaves WORK for PICS. TearDown still restores the directory saved in SetUp.
    fs::current_path(root / "pics");
    struct Case {
        const char* arg;
        RunMode mode;
        const char* dir;
        const char* name;
    };
    const Case cases[] = {
        {"C:", RUN_MENU, "C:", "C:*.*"},
        {"c:*.*", RUN_MENU, "C:", "C:*.*"},
        {"C:*.GIF", RUN_MENU, "C:", "C:*.GIF"},
        {"C:BIRD", RUN_ONEFILE, "C:", "BIRD.GIF"},
        {"C:BIRD.GIF", RUN_ONEFILE, "C:", "BIRD.GIF"},
        {"C:\\", RUN_MENU, "C:\\", "C:\\*.*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        EXPECT_EQ(parse({c.arg}), c.mode);
        EXPECT_STREQ(dir_part, c.dir);
        EXPECT_STREQ(file_name, c.name);
    }
    DiskTransferArea dta;
    ASSERT_EQ(dos_findfirst("C:*.*", 0, &dta), 0);
    EXPECT_STREQ(dta.name, "BIRD.GIF") << "the current directory's first picture";
}

TEST_F(CommandLine, SwitchesSetTheirStateInAnyCase)
{
    struct Case {
        std::vector<std::string> args;
        bool use_vga, keep;
        bool gif89 = false;
    };
    // "/EX" leaves VGA on, so "/E" has to stand alone, while "/rx" and "/9X" count in spite of the
    // extra letter. Unknown switches such as "/Q" and a lone "/" change none of the three flags.
    const Case cases[] = {
        {{}, true, false},           {{"/E"}, false, false},
        {{"/e"}, false, false},      {{"/EX"}, true, false},
        {{"/R"}, true, true},        {{"/rx"}, true, true},
        {{"/Q", "/"}, true, false},  {{"/e", "/r"}, false, true},
        {{"/9"}, true, false, true}, {{"/9X", "/r"}, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // Gives every case the same starting state, so a flag set by one case cannot make the next
        // one pass.
        boot_machine();
        parse(c.args);
        EXPECT_EQ(use_vga_modes, c.use_vga);
        EXPECT_EQ(keep_screen, c.keep);
        EXPECT_EQ(accept_gif89, c.gif89);
    }
}

TEST_F(CommandLine, EgaSwitchAddsAMode)
{
    // The first specification goes into entry 2 and the second into entry 3; width 0 in entry 4
    // marks it as not in use. Although the switch begins with "/E", it must not turn VGA off.
    parse({"/ega800,600,0x29,0", "/EGA1024,768,0X37"});
    EXPECT_EQ(mode_structures.ega_modes[2].width, 800);
    EXPECT_EQ(mode_structures.ega_modes[2].reg_ax, 0x29);
    EXPECT_EQ(mode_structures.ega_modes[3].height, 768);
    EXPECT_EQ(mode_structures.ega_modes[4].width, 0);
    EXPECT_TRUE(use_vga_modes);
}

TEST_F(CommandLine, ParsingStartsFromTheInitialState)
{
    parse({"/R", "/@X", "/9"});
    // These two are set by hand on top of what the first parse left, so the second parse has to
    // reset them too. vga_index comes back as 2, the 640 by 480 entry of the stored table.
    lock_mode = true;
    vga_index = 0;
    parse({});
    EXPECT_FALSE(lock_mode);
    EXPECT_FALSE(keep_screen);
    EXPECT_FALSE(accept_gif89);
    EXPECT_STREQ(file_name, "*.*");
    EXPECT_STREQ(full_spec, "*.*");
    EXPECT_STREQ(ext_part, ".*");
    EXPECT_STREQ(dir_part, "");
    EXPECT_EQ(vga_index, 2);
}

TEST_F(CommandLine, ArgumentsThatFitTheBuffersExactlyAreTaken)
{
    // FILE_NAME_SIZE - 5 letters and the four of ".GIF" make FILE_NAME_SIZE - 1 characters, which
    // leaves one byte for the terminating zero.
    std::string longest_name(FILE_NAME_SIZE - 5, 'N');
    EXPECT_EQ(parse({longest_name + ".GIF"}), RUN_ONEFILE);
    EXPECT_EQ(std::string(file_name), longest_name + ".GIF");
    EXPECT_EQ(parse({"/@" + std::string(FILE_NAME_SIZE - 1, 'S')}), RUN_SLIDES);
    EXPECT_EQ(std::string(file_name), std::string(FILE_NAME_SIZE - 1, 'S'));
    // A menu specification of 49 characters.
    std::string spec = "..\\PICS\\" + std::string(37, '*') + ".GIF";
    EXPECT_EQ(parse({spec}), RUN_MENU);
    EXPECT_EQ(std::string(file_name), spec);
    EXPECT_EQ(parse({"A.ABCD"}), RUN_ONEFILE);
    EXPECT_STREQ(ext_part, ".ABCD");
}

TEST_F(CommandLine, OverlongArgumentsAreRefused)
{
    // Most of these are just past a limit. For example, 46 letters and "\" make a directory of 47,
    // which is accepted length by itself, but joined with "*.*" it gives 50 characters where 49 is
    // the most allowed.
    const std::string cases[] = {
        "/@" + std::string(FILE_NAME_SIZE, 'S'),            // slide file name
        std::string(FILE_NAME_SIZE - 4, 'N') + ".GIF",      // file name
        "A.ABCDEF",                                         // extension of 7
        std::string(60, 'D'),                               // directory
        std::string(49, 'D'),                               // directory and "\"
        std::string(40, 'D') + "\\" + std::string(20, 'N'), // directory with a name
        std::string(300, 'X') + ".GIF",
        std::string(46, 'D') + "\\*", // the joined specification
    };
    for (const std::string& arg : cases) {
        SCOPED_TRACE(arg);
        // The parse runs in a child process, so its exit does not end the test program and the
        // loop can go on.
        EXPECT_EXIT(parse({arg}), testing::ExitedWithCode(EXIT_ARGUMENT_REFUSED), "");
    }
}

TEST(AdapterTest, SetsTheSelectionDefaultsForEachBios)
{
    struct Case {
        AdapterBios bios;
        bool vga;
        uint8_t ega_index;
    };
    for (Case c : {Case{BIOS_VGA, true, 1}, Case{BIOS_EGA, false, 0}}) {
        SCOPED_TRACE(int(c.bios));
        boot_machine(CHIP_TSENG, c.bios);
        // Each value is first set to something other than the expected result, so a check_adapter
        // that did nothing would fail. With a VGA BIOS both widths must be filled in again, to 320
        // and 640; with an EGA BIOS they must stay 0.
        mode_structures.vga_modes[0].width = 0;
        mode_structures.ega_modes[1].width = 0;
        vga_present = !c.vga;
        use_vga_modes = !c.vga;
        ega_index = 5;
        check_adapter();
        EXPECT_EQ(vga_present, c.vga);
        EXPECT_EQ(use_vga_modes, c.vga);
        EXPECT_EQ(ega_index, c.ega_index);
        EXPECT_EQ(mode_structures.vga_modes[0].width, c.vga ? 320 : 0);
        EXPECT_EQ(mode_structures.ega_modes[1].width, c.vga ? 640 : 0);
    }
}

TEST(AdapterTest, NoEgaEndsWith255)
{
    boot_machine(CHIP_TSENG, BIOS_NONE);
    EXPECT_EXIT(check_adapter(), testing::ExitedWithCode(255), "");
}

TEST(ExitRoutine, EndsWithTheCodeGiven)
{
    boot_machine();
    install_handlers();
    // DOS calls interrupt 23h on Ctrl-C and 24h on a critical error, so these two vectors must
    // point to the program's handlers.
    EXPECT_EQ(get_vector(0x23), ctrl_c_handler);
    EXPECT_EQ(get_vector(0x24), critical_error_handler);
    EXPECT_EXIT(exit_program(7), testing::ExitedWithCode(7), "");
    EXPECT_EXIT(ctrl_c_handler(), testing::ExitedWithCode(EXIT_AFTER_CTRL_C), "");
    EXPECT_EXIT(critical_error_handler(), testing::ExitedWithCode(EXIT_CRITICAL_ERROR), "");
}

} // namespace
