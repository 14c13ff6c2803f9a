// Linux paths on the command line: long names arrive as their 8.3 aliases, directories too deep
// for the program's buffers come through a further drive, and a directory that may be searched
// but not listed still opens a file named exactly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/app_run.h"
#include "tests/support/gif_builder.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/ui_fixtures.h"

namespace fs = std::filesystem;

namespace {

// A 64 x 40 picture whose first row is colour 1 of its table, the rest colour 2.
void write_picture(const fs::path& path)
{
    GifFile gif;
    gif.width = 64;
    gif.height = 40;
    gif.global_table = spread_table(4);
    GifImage image;
    image.width = 64;
    image.height = 40;
    image.pixels.assign(64 * 40, 2);
    std::fill(image.pixels.begin(), image.pixels.begin() + 64, uint8_t(1));
    gif.images.push_back(image);
    write_bytes(path.string(), make_gif(gif));
}

uint32_t first_row_colour()
{
    Bytes table = spread_table(4);
    return dac_rgb(table[3], table[4], table[5]);
}

// The top-left pixel of a shot, or 0xFFFFFFFF when there is none.
uint32_t corner(const std::string& png)
{
    ScreenImage shot;
    return read_png(png, shot) && !shot.pixels.empty() ? shot.pixels[0] : 0xFFFFFFFF;
}

std::string text_row(const std::string& dump, int row)
{
    std::vector<std::string> rows = read_text_dump(dump);
    return size_t(row) < rows.size() ? rows[size_t(row)] : "";
}

// A long host name, relative or absolute, is shown and saved under its alias: the PCX save (in
// the current directory) gets a valid 8.3 name.
TEST(HostPaths, ALongNameArrivesAsItsAliasAndItsSavesGetValidNames)
{
    const std::string dir = scratch_directory("host_long_name");
    write_picture(fs::path(dir) / "my holiday photo.gif");
    for (const std::string& arg :
         {std::string("my holiday photo.gif"), dir + "/my holiday photo.gif"}) {
        SCOPED_TRACE(arg);
        fs::remove(fs::path(dir) / "MYHOLI~1.PCX");
        LumoRun run = run_lumo({"--headless", "--keys", "{shot:seen.png}Z{Esc}", arg}, dir);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(corner(dir + "/seen.png"), first_row_colour());
        EXPECT_TRUE(fs::exists(fs::path(dir) / "MYHOLI~1.PCX"));
    }
}

// A directory whose DOS form the program could not hold is mapped as drive D:: its menu
// lists and opens its files, messages name them on D:, and a save is made as usual.
TEST(HostPaths, ADeepDirectoryComesThroughAFurtherDrive)
{
    const std::string dir = scratch_directory("host_deep");
    const fs::path deep = fs::path(dir) / "Pictures" / "Summer 2024" / "Beach at noon";
    fs::create_directories(deep);
    write_picture(deep / "bars.gif");
    write_bytes((deep / "broken.gif").string(), Bytes{'G', 'I', 'F', '8', '7', 'a', 0});
    write_picture(deep / "Long beach name.gif");
    ASSERT_GT(dos_path(deep.string()).size(), 49u);

    LumoRun menu = run_lumo({"--headless", "--keys",
                             "{text:menu.txt}{Down}{F3}{text:info.txt}{Up}{Enter}{shot:seen.png}"
                             "Z{Esc}{Esc}",
                             deep.string()},
                            dir);
    EXPECT_EQ(menu.exit_code, 0);
    EXPECT_EQ(text_row(dir + "/menu.txt", 2).substr(0, 8), "BARS.GIF");
    EXPECT_EQ(text_row(dir + "/menu.txt", 4).substr(0, 12), "LONGBE~1.GIF");
    EXPECT_EQ(text_row(dir + "/info.txt", 22).substr(0, 34), "D:\\BROKEN.GIF is not a valid GIF f");
    EXPECT_EQ(corner(dir + "/seen.png"), first_row_colour());
    EXPECT_TRUE(fs::exists(fs::path(dir) / "BARS.PCX"));

    // A file of the deep directory, named with its long name, shows as D:\LONGBE~1.GIF.
    LumoRun one = run_lumo(
        {"--headless", "--keys", "{shot:one.png}{Esc}", (deep / "Long beach name.gif").string()},
        dir);
    EXPECT_EQ(one.exit_code, 0);
    EXPECT_EQ(corner(dir + "/one.png"), first_row_colour());
}

bool have_setpriv()
{
    return std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null") == 0;
}

// A directory with execute but not read permission: nothing can be listed, but a file named
// exactly, long name or not, opens. Root reads any directory, so as root the run drops to the
// user nobody.
TEST(HostPaths, AFileNamedExactlyOpensInADirectoryThatCannotBeListed)
{
    const bool root = geteuid() == 0;
    if (root && !have_setpriv())
        GTEST_SKIP() << "running as root without setpriv to drop privileges";
    const std::string dir = scratch_directory("host_search_only");
    const fs::path locked = fs::path(dir) / "locked";
    const fs::path out = fs::path(dir) / "out";
    fs::create_directories(locked);
    fs::create_directories(out);
    write_picture(locked / "pic.gif");
    write_picture(locked / "Picture of the sea.gif");
    fs::permissions(out, fs::perms::all);
    fs::permissions(locked, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
    const std::string as_user = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    for (const std::string& arg : {std::string("locked/pic.gif"), locked.string() + "/pic.gif",
                                   std::string("locked/Picture of the sea.gif")}) {
        SCOPED_TRACE(arg);
        fs::remove(out / "seen.png");
        LumoRun run =
            run_lumo({"-c", "exec " + as_user + "'" + lumo_binary() +
                                "' --headless --keys '{shot:out/seen.png}{Esc}' '" + arg + "'"},
                     dir, "/bin/sh");
        EXPECT_EQ(run.exit_code, 0) << run.out;
        EXPECT_EQ(corner((out / "seen.png").string()), first_row_colour());
    }
    fs::permissions(locked, fs::perms::owner_all);
}

// A menu specification names its directory in any form a user types it, and the menu's keys
// then open its pictures: Enter shows one, F3 reads its screen, F2 shows the marked ones.
TEST(HostPaths, AMenuSpecificationOpensItsPicturesInEveryForm)
{
    const std::string dir = scratch_directory("host_menu_spec");
    fs::create_directories(fs::path(dir) / "pics");
    write_picture(fs::path(dir) / "pics" / "A.GIF");
    for (const std::string& spec :
         {std::string("pics/*.GIF"), std::string("./pics/*.GIF"),
          std::string("pics/../pics/A*.GIF"), std::string("pics\\*.GIF"), dir + "/pics/*.GIF"}) {
        SCOPED_TRACE(spec);
        for (const char* file : {"shown.png", "info.txt", "slide.png"})
            fs::remove(fs::path(dir) / file);
        const LumoRun run = run_lumo({"--headless", "--keys",
                                      "{Enter}{shot:shown.png}{Esc}{F3}{text:info.txt} "
                                      "{F2}{shot:slide.png}{Esc}{Esc}{Esc}",
                                      spec},
                                     dir);
        EXPECT_EQ(run.exit_code, 0) << run.out;
        EXPECT_EQ(corner(dir + "/shown.png"), first_row_colour());
        EXPECT_EQ(text_row(dir + "/info.txt", 22).substr(0, 22), "Pic = 64x40x4 colors  ");
        EXPECT_EQ(corner(dir + "/slide.png"), first_row_colour());
    }
}

} // namespace
