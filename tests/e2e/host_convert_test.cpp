// `lumo --save FORMAT FILE...`: the files it writes are the files the viewer's own save keys
// write, it leaves existing files alone unless told, reports every picture on a line of its own
// and says in its exit code whether any was not written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/app_run.h"
#include "tests/support/gif_builder.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/screen_fixture.h"

namespace {

// A small picture of `colours` colours in a varied pattern.
void write_picture(const std::string& path, uint16_t width, uint16_t height, int colours, int seed)
{
    write_bytes(path, make_gif(one_image_gif(width, height, spread_table(colours),
                                             pattern_pixels(width, height, colours, seed))));
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The names in a directory, the converter's scratch directories included.
std::vector<std::string> names_in(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct FormatCase {
    const char* format;
    const char* keys; // what a user presses while the picture is shown
    std::vector<std::string> files;
};
const FormatCase FORMAT_CASES[] = {
    {"gif", "G", {"PIC.GIF"}},
    {"gif-interlaced", "I", {"PIC.GIF"}},
    {"pcx", "Z", {"PIC.PCX"}},
    {"ilbm", "D", {"PIC.LBM"}},
    {"targa", "T", {"PIC.TGA"}},
    {"halo", "C", {"PIC.PAL", "PIC.CUT"}},
    {"pictor", "PY", {"PIC.PIC"}},
    {"pcpaint", "PN", {"PIC.PIC"}},
    {"colorix", "RN", {"PIC.SCI", "PIC.SCF"}}, // the letter depends on the mode
    {"egapaint", "RY", {"PIC.SCP"}},
};

struct ModeCase {
    const char* name;
    std::vector<std::string> converter_options;
    std::vector<std::string> program_switches; // the same table for the keys' run
    const char* mode;
    int colours;
};
const ModeCase MODE_CASES[] = {
    {"vga", {}, {}, "320x200x256", 256},
    {"ega", {"--ega"}, {"/E"}, "640x480x16", 16},
};

struct SameBytesCase {
    FormatCase format;
    ModeCase mode;
};
std::vector<SameBytesCase> same_bytes_cases()
{
    std::vector<SameBytesCase> cases;
    for (const ModeCase& m : MODE_CASES)
        for (const FormatCase& f : FORMAT_CASES)
            if (std::string(f.format) != "egapaint" || std::string(m.name) == "ega")
                cases.push_back({f, m});
    return cases;
}

class SameBytes : public testing::TestWithParam<SameBytesCase> {};

// A 320 x 200 picture: the 256-colour table shows it in 320 x 200, the 16-colour one in its
// selected 640 x 480 mode.
TEST_P(SameBytes, AsTheSaveKeysWriteForThePictureInThatMode)
{
    const FormatCase& f = GetParam().format;
    const ModeCase& m = GetParam().mode;
    const std::string dir = scratch_directory("convert_same");
    const std::string pictures = dir + "/pics", by_keys = dir + "/keys", by_save = dir + "/save";
    for (const std::string& d : {pictures, by_keys, by_save})
        std::filesystem::create_directories(d);
    write_picture(pictures + "/PIC.GIF", 320, 200, m.colours, 4);

    // By hand: the picture shown alone, the keys pressed in an empty directory.
    std::vector<std::string> keys_run = {"--headless", "--keys", std::string(f.keys) + "{Esc}"};
    keys_run.insert(keys_run.end(), m.program_switches.begin(), m.program_switches.end());
    keys_run.push_back("..\\pics\\PIC.GIF");
    ASSERT_EQ(run_lumo(keys_run, by_keys).exit_code, 0);

    std::vector<std::string> save_run = {"--save", f.format, "--out", by_save};
    save_run.insert(save_run.end(), m.converter_options.begin(), m.converter_options.end());
    save_run.push_back(pictures + "/PIC.GIF");
    const LumoRun run = run_lumo(save_run, dir);
    EXPECT_EQ(run.exit_code, 0) << run.out;

    const std::vector<std::string> written = names_in(by_keys);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(names_in(by_save), written);
    for (const std::string& name : written) {
        EXPECT_NE(std::find(f.files.begin(), f.files.end(), name), f.files.end()) << name;
        EXPECT_TRUE(read_file(by_save + "/" + name) == read_file(by_keys + "/" + name)) << name;
    }
    std::string names; // in the order the format's files are written
    for (const std::string& name : f.files)
        if (std::find(written.begin(), written.end(), name) != written.end())
            names += (names.empty() ? "" : ", ") + by_save + "/" + name;
    EXPECT_NE(run.out.find(pictures + "/PIC.GIF -> " + names + "  " + m.mode + "  "),
              std::string::npos)
        << run.out;
}

INSTANTIATE_TEST_SUITE_P(Formats, SameBytes, testing::ValuesIn(same_bytes_cases()),
                         [](const auto& info) {
                             std::string name =
                                 std::string(info.param.format.format) + "_" + info.param.mode.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Beside the picture by default; an existing output is left alone (under any case of its
// name) until --force replaces it, and the source is never the output.
TEST(Convert, AnExistingFileIsLeftAloneUnlessForced)
{
    const std::string dir = scratch_directory("convert_existing");
    write_picture(dir + "/PIC.GIF", 64, 40, 16, 1);
    write_bytes(dir + "/pic.pcx", {'o', 'l', 'd'});

    LumoRun run = run_lumo({"--save", "pcx", "PIC.GIF"}, dir);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "PIC.GIF: pic.pcx exists; left alone (--force replaces it)\n");
    EXPECT_EQ(read_file(dir + "/pic.pcx"), "old");

    run = run_lumo({"--save", "pcx", "--force", "PIC.GIF"}, dir);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out.substr(0, 30), "PIC.GIF -> PIC.PCX  320x200x25");
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"PIC.GIF", "pic.pcx"}));
    const std::string saved = read_file(dir + "/pic.pcx");
    EXPECT_EQ(saved.size(), std::filesystem::file_size(dir + "/pic.pcx"));
    EXPECT_EQ(uint8_t(saved[0]), 0x0A); // a PCX header

    for (const char* force : {"", "--force"}) {
        std::vector<std::string> args = {"--save", "gif", "PIC.GIF"};
        if (*force)
            args.push_back(force);
        run = run_lumo(args, dir);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.out, "PIC.GIF: the output PIC.GIF would be the picture itself; use --out "
                           "DIR\n");
    }
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"PIC.GIF", "pic.pcx"}));
}

// A file the program refuses gets the program's message, and nothing is left behind.
TEST(Convert, ARefusedFileGetsTheProgramsMessage)
{
    const std::string dir = scratch_directory("convert_refused");
    write_bytes(dir + "/TEXT.GIF", {'n', 'o', 't', ' ', 'a', ' ', 'G', 'I', 'F'});
    GifFile bad;
    bad.width = bad.height = 8;
    bad.global_table = grey_table(4);
    GifImage image;
    image.width = image.height = 8;
    image.code_size = 2;
    image.codes = {4, 1, 7}; // 7 is past the next free code, 6
    bad.images.push_back(image);
    write_bytes(dir + "/BADCODE.GIF", make_gif(bad));

    const LumoRun run = run_lumo({"--save", "ilbm", "TEXT.GIF", "BADCODE.GIF", "NONE.GIF"}, dir);
    EXPECT_EQ(run.exit_code, 1);
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[0], "TEXT.GIF: TEXT.GIF is not a valid GIF file");
    EXPECT_EQ(lines[1].substr(0, 23), "BADCODE.GIF: Bad code=8");
    EXPECT_EQ(lines[2], "NONE.GIF: No such file or directory");
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"BADCODE.GIF", "TEXT.GIF"}));
}

// A GIF89a picture is read as the program's /9 reads it; --gif87 refuses it as the program
// does without /9, and --gif89 stays as a word for the default.
TEST(Convert, AGif89aPictureIsReadUnlessGif87)
{
    const std::string dir = scratch_directory("convert_gif89");
    GifFile gif;
    gif.signature = "GIF89a";
    gif.width = gif.height = 16;
    gif.global_table = spread_table(16);
    GifImage image;
    image.width = image.height = 16;
    image.pixels = pattern_pixels(16, 16, 16, 7);
    gif.images.push_back(image);
    write_bytes(dir + "/NEW.GIF", make_gif(gif));

    LumoRun run = run_lumo({"--save", "pcx", "--gif87", "NEW.GIF"}, dir);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "NEW.GIF: NEW.GIF is not a valid GIF file\n");
    for (const char* gif89 : {"", "--gif89"}) {
        std::vector<std::string> args = {"--save", "pcx", "--force", "NEW.GIF"};
        if (*gif89)
            args.push_back(gif89);
        run = run_lumo(args, dir);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.out.rfind("NEW.GIF -> NEW.PCX  320x200x256  ", 0), 0u) << run.out;
    }
}

// A run over many pictures goes on past a broken one and says so in its exit code.
TEST(Convert, FiftyPicturesWithOneBroken)
{
    const std::string dir = scratch_directory("convert_fifty");
    const std::string out = dir + "/out";
    std::filesystem::create_directories(out);
    std::vector<std::string> args = {"--save", "tga", "--out", "out"};
    for (int i = 0; i < 50; ++i) {
        const std::string name = "P" + std::to_string(i) + ".GIF";
        if (i == 17)
            write_bytes(dir + "/" + name, {'G', 'I', 'F', '8', '7', 'a'});
        else
            write_picture(dir + "/" + name, 40, 30, 16, i);
        args.push_back(name);
    }
    const LumoRun run = run_lumo(args, dir);
    EXPECT_EQ(run.exit_code, 1);
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 50u);
    EXPECT_EQ(lines[17].substr(0, 9), "P17.GIF: ");
    EXPECT_EQ(lines[18].substr(0, 26), "P18.GIF -> out/P18.TGA  32");
    const std::vector<std::string> written = names_in(out);
    EXPECT_EQ(written.size(), 49u);
    EXPECT_EQ(std::count(written.begin(), written.end(), "P17.TGA"), 0);
}

// A long name reaches the program as its alias, and the output takes the alias's stem; the
// mode lock of --mode holds for a small picture that would otherwise get 320 x 200.
TEST(Convert, ALongNameSavesUnderItsAliasInTheLockedMode)
{
    const std::string dir = scratch_directory("convert_alias");
    const std::string picture = dir + "/summer at the sea.gif";
    write_picture(picture, 100, 80, 256, 2);
    const std::string alias = dos_path(picture).substr(dos_path(picture).rfind('\\') + 1);
    const std::string stem = alias.substr(0, alias.find('.'));
    ASSERT_NE(stem.find('~'), std::string::npos) << alias;

    const LumoRun run = run_lumo({"--save", "egapaint", "--mode", "640x350", picture}, dir);
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_EQ(run.out.rfind(picture + " -> " + dir + "/" + stem + ".SCR  640x350x16  ", 0), 0u)
        << run.out;
    EXPECT_TRUE(file_exists(dir + "/" + stem + ".SCR"));

    const LumoRun locked = run_lumo({"--save", "pcx", "--mode", "640x480", "--vga", picture}, dir);
    EXPECT_NE(locked.out.find(".PCX  640x480x256  "), std::string::npos) << locked.out;
}

TEST(Convert, UsageErrorsEndBeforeAnyPicture)
{
    const std::string dir = scratch_directory("convert_usage");
    write_picture(dir + "/PIC.GIF", 32, 20, 16, 3);
    const std::vector<std::vector<std::string>> wrong = {
        {"--save", "bmp", "PIC.GIF"},
        {"--save", "pcx"},
        {"--save", "pcx", "--mode", "700x500", "PIC.GIF"},
        {"--save", "pcx", "--mode", "1024x768", "--vga", "PIC.GIF"},
        {"--save", "egapaint", "--vga", "PIC.GIF"},
        {"--save", "egapaint", "--mode", "800x600", "PIC.GIF"},
        {"--save", "pcx", "--out", "nowhere", "PIC.GIF"},
        {"--save", "pcx", "--vga", "--ega", "PIC.GIF"},
        {"--save", "pcx", "--keys", "Z", "PIC.GIF"},
    };
    for (const std::vector<std::string>& args : wrong) {
        SCOPED_TRACE(args[1] + " " + (args.size() > 2 ? args[2] : ""));
        EXPECT_EQ(run_lumo(args, dir).exit_code, 64);
    }
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"PIC.GIF"});

    const LumoRun help = run_lumo({"--save", "help"}, dir);
    EXPECT_EQ(help.exit_code, 0);
    for (const char* name : {"gif", "gif-interlaced", "pcx", "ilbm, lbm", "targa, tga", "halo, cut",
                             "pictor", "pcpaint", "colorix", "egapaint"})
        EXPECT_NE(help.out.find(std::string("\n  ") + name + " "), std::string::npos) << name;
}

// On a terminal, from five pictures on, standard error shows the picture waited for;
// standard output keeps its plain lines, one per picture, whatever the names hold.
TEST(Convert, ProgressOnATerminalAndOneLinePerOddName)
{
    const std::string dir = scratch_directory("convert_progress");
    std::string names;
    for (const char* name : {"odd\nname.gif", "A.GIF", "B.GIF", "C.GIF", "D.GIF"}) {
        write_picture(dir + "/" + name, 16, 16, 16, 0);
        names += std::string(" '") + name + "'";
    }
    // script(1) gives the run a terminal; standard output goes to a file.
    const std::string command = "'" + lumo_binary() + "' --save pcx" + names + " >out.txt";
    const LumoRun run = run_lumo({"-q", "-e", "-c", command, "/dev/null"}, dir, "/usr/bin/script");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.out.find("[1/5] odd?name.gif"), std::string::npos) << run.out;
    const std::vector<std::string> lines = lines_of(read_file(dir + "/out.txt"));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].rfind("odd?name.gif -> ODDNAM~1.PCX  320x200x256  ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[4].rfind("D.GIF -> D.PCX  ", 0), 0u) << lines[4];

    const LumoRun few =
        run_lumo({"-q", "-e", "-c",
                  "'" + lumo_binary() + "' --save pcx --force A.GIF B.GIF C.GIF D.GIF >out.txt",
                  "/dev/null"},
                 dir, "/usr/bin/script");
    EXPECT_EQ(few.out.find('['), std::string::npos) << few.out;
}

// A run stopped by a signal ends with the pictures in hand, which it does not write, and
// leaves no scratch directory; every line printed names a file that is there.
TEST(Convert, ASignalStopsTheRunCleanly)
{
    const std::string dir = scratch_directory("convert_stop");
    std::string names;
    for (int i = 0; i < 200; ++i) {
        const std::string name = "P" + std::to_string(i) + ".GIF";
        write_picture(dir + "/" + name, 320, 200, 256, i);
        names += " " + name;
    }
    const std::string lumo = "'" + lumo_binary() + "' --save pcx --force" + names;
    struct Stop {
        const char* signal;
        std::string command; // prints the converter's exit code last
        const char* exit_code;
    };
    const Stop stops[] = {
        {"SIGTERM",
         lumo + " >out.txt & pid=$!; until [ -s out.txt ]; do sleep 0.01; done; "
                "kill -TERM $pid; wait $pid; echo $?",
         "143"},
        {"SIGPIPE", lumo + " | tee out.txt | head -c 1 >/dev/null; echo ${PIPESTATUS[0]}", "141"},
    };
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.signal);
        for (const std::string& name : names_in(dir))
            if (name.find(".PCX") != std::string::npos)
                std::filesystem::remove(dir + "/" + name);
        const LumoRun run = run_lumo({"-c", stop.command}, dir, "/bin/bash");
        EXPECT_EQ(run.out, std::string(stop.exit_code) + "\n");
        const std::vector<std::string> lines = lines_of(read_file(dir + "/out.txt"));
        EXPECT_LT(lines.size(), 200u);
        size_t written = 0;
        for (const std::string& name : names_in(dir)) {
            EXPECT_EQ(name.find(".lumo-save"), std::string::npos);
            written += name.find(".PCX") != std::string::npos;
        }
        EXPECT_GE(written, lines.size());
        for (const std::string& line : lines) {
            const size_t from = line.find("-> ") + 3;
            EXPECT_TRUE(file_exists(dir + "/" + line.substr(from, line.find("  ") - from))) << line;
        }
    }
}

} // namespace
