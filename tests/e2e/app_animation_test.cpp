// "/9" reads a GIF89a file's graphic controls: transparent pixels leave what is under them, and
// the frames of an animation play on the clock while the view waits for its key. Each screen is
// checked against Pillow's composite of the frames up to it, shown as a still GIF87a picture by
// the same run (keys, switches and slide file) in a directory of its own: a pixel no frame drew
// is colour 0 there too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/gif_builder.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/ui_fixtures.h"

namespace {

constexpr uint16_t WIDTH = 48, HEIGHT = 32;
constexpr int COLOURS = 16;
constexpr int NONE = -1;

// One image of an animation and the graphic control before it (control false: none).
struct Frame {
    uint16_t left, top, width, height;
    int seed; // pattern_pixels seed
    bool control;
    int disposal;
    uint16_t delay;
    int transparent;
};

GifFile animation(const std::vector<Frame>& frames, int loop)
{
    GifFile gif;
    gif.signature = "GIF89a";
    for (const Frame& f : frames) {
        gif.width = std::max<uint16_t>(gif.width, uint16_t(f.left + f.width));
        gif.height = std::max<uint16_t>(gif.height, uint16_t(f.top + f.height));
    }
    gif.global_table = spread_table(COLOURS);
    gif.between.assign(frames.size() + 1, {});
    if (loop != NONE)
        gif.between[0] = loop_count_block(uint16_t(loop));
    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        GifImage image;
        image.left = f.left;
        image.top = f.top;
        image.width = f.width;
        image.height = f.height;
        image.pixels = pattern_pixels(f.width, f.height, COLOURS, f.seed);
        gif.images.push_back(image);
        if (f.control) {
            Bytes control = control_block(f.disposal, f.delay, f.transparent);
            gif.between[i].insert(gif.between[i].end(), control.begin(), control.end());
        }
    }
    return gif;
}

Frame whole(int seed, uint16_t delay, int transparent = NONE)
{
    return {0, 0, WIDTH, HEIGHT, seed, true, 0, delay, transparent};
}

// A still GIF87a of the oracle's frame under the same table.
Bytes still_of(const OraclePicture& frame)
{
    return make_gif(one_image_gif(uint16_t(frame.width), uint16_t(frame.height),
                                  spread_table(COLOURS), frame.indexes));
}

struct Shot {
    const char* name;
    int frame; // the oracle's frame the screen shows
};

struct AnimationCase {
    const char* name;
    std::vector<Frame> frames;
    int loop;
    std::vector<std::string> args; // besides "/9"; ANIM.GIF when empty
    std::string keys;              // ends with the view left
    std::vector<Shot> shots;
};

// The slide file of the slide-show cases, and the plain picture it shows besides: the second
// is decoded into far memory, which the third then has after it.
const std::string SLIDES = "D 1\r\nPLAIN.GIF\r\nPLAIN.GIF\r\nANIM.GIF\r\n";

// A run of the case with `picture` as ANIM.GIF, in dir.
void run_case(const AnimationCase& c, const std::string& dir, const Bytes& picture)
{
    write_bytes(dir + "/ANIM.GIF", picture);
    write_bytes(dir + "/PLAIN.GIF",
                make_gif(one_image_gif(WIDTH, HEIGHT, spread_table(COLOURS),
                                       pattern_pixels(WIDTH, HEIGHT, COLOURS, 9))));
    write_bytes(dir + "/SHOW.SLD", Bytes(SLIDES.begin(), SLIDES.end()));
    std::vector<std::string> args = c.args.empty() ? std::vector<std::string>{"ANIM.GIF"} : c.args;
    args.insert(args.begin(), "/9");
    args.insert(args.begin(), {"--shot", dir + "/end.png"});
    EXPECT_GE(run_with_keys(dir, c.keys, args).exit_code, 0);
}

// Three images: a backdrop, one whose disposal is tried, and one drawn after it that covers
// part of it and has a transparent index of its own. Each stays 0.7 s; the screens at 1 s and
// 2 s show the second image and then the third over what the second's disposal left.
std::vector<Frame> disposal_frames(int disposal)
{
    return {whole(1, 70),
            {5, 3, 30, 20, 2, true, disposal, 70, NONE},
            {13, 9, 30, 18, 3, true, 0, 70, 4}};
}

// A first frame with a transparent index, and a second that covers it.
std::vector<Frame> first_frame_fixture()
{
    return {whole(1, 70, 3), {5, 3, 30, 20, 2, true, 0, 70, NONE}};
}

const std::string TWO_SHOTS = "{wait:1}{shot:a.png}{wait:1}{shot:b.png}{Esc}";

const AnimationCase CASES[] = {
    {"transparent_first_image",
     {whole(1, 0, 3)},
     NONE,
     {},
     "{wait:1}{shot:a.png}{Esc}",
     {{"a.png", 0}}},
    {"transparent_first_image_16_colours",
     {whole(1, 0, 3)},
     NONE,
     {"/E", "ANIM.GIF"},
     "{wait:1}{shot:a.png}{Esc}",
     {{"a.png", 0}}},
    // Rows that cross from one bank to the next at 640 bytes a row.
    {"transparent_across_banks",
     {{0, 0, 640, 120, 5, true, 0, 0, 7}},
     NONE,
     {},
     "{wait:1}{shot:a.png}{Esc}",
     {{"a.png", 0}}},
    {"transparent_0_in_a_later_image",
     {{0, 0, WIDTH, HEIGHT, 1, false, 0, 0, NONE}, {7, 5, 33, 21, 2, true, 0, 0, 0}},
     NONE,
     {},
     "{wait:1}{shot:a.png}{Esc}",
     {{"a.png", 1}}},
    {"transparent_0_in_a_later_image_16_colours",
     {{0, 0, WIDTH, HEIGHT, 1, false, 0, 0, NONE}, {7, 5, 33, 21, 2, true, 0, 0, 0}},
     NONE,
     {"/E", "ANIM.GIF"},
     "{wait:1}{shot:a.png}{Esc}",
     {{"a.png", 1}}},
    {"disposal_0", disposal_frames(0), 0, {}, TWO_SHOTS, {{"a.png", 1}, {"b.png", 2}}},
    {"disposal_1", disposal_frames(1), 0, {}, TWO_SHOTS, {{"a.png", 1}, {"b.png", 2}}},
    {"disposal_2", disposal_frames(2), 0, {}, TWO_SHOTS, {{"a.png", 1}, {"b.png", 2}}},
    {"disposal_3", disposal_frames(3), 0, {}, TWO_SHOTS, {{"a.png", 1}, {"b.png", 2}}},
    // The clear draws colour 0 whole though the image after it has 0 for its transparent index.
    {"disposal_2_before_transparent_0",
     {whole(1, 70), {5, 3, 30, 20, 2, true, 2, 70, NONE}, {13, 9, 30, 18, 3, true, 0, 70, 0}},
     0,
     {},
     TWO_SHOTS,
     {{"a.png", 1}, {"b.png", 2}}},
    {"disposal_2_16_colours",
     disposal_frames(2),
     0,
     {"/E", "ANIM.GIF"},
     TWO_SHOTS,
     {{"a.png", 1}, {"b.png", 2}}},
    {"disposal_3_16_colours",
     disposal_frames(3),
     0,
     {"/E", "ANIM.GIF"},
     TWO_SHOTS,
     {{"a.png", 1}, {"b.png", 2}}},
    // Two frames of 0.7 s: at 3 s a third pass is showing its first frame, at 6 s a fifth
    // pass, unless the loop count has ended the animation on its last frame.
    {"loop_without_count",
     {whole(1, 70), whole(2, 70)},
     NONE,
     {},
     "{wait:3}{shot:a.png}{wait:3}{shot:b.png}{Esc}",
     {{"a.png", 0}, {"b.png", 0}}},
    {"loop_count_0",
     {whole(1, 70), whole(2, 70)},
     0,
     {},
     "{wait:3}{shot:a.png}{wait:3}{shot:b.png}{Esc}",
     {{"a.png", 0}, {"b.png", 0}}},
    {"loop_count_1",
     {whole(1, 70), whole(2, 70)},
     1,
     {},
     "{wait:3}{shot:a.png}{wait:3}{shot:b.png}{Esc}",
     {{"a.png", 1}, {"b.png", 1}}},
    // A pass begins again on a cleared screen: at 2 s the first frame shows without the second.
    {"new_pass_clears",
     {{0, 0, 20, 16, 1, true, 0, 70, NONE}, {24, 12, 24, 20, 2, true, 0, 70, NONE}},
     NONE,
     {},
     TWO_SHOTS,
     {{"a.png", 1}, {"b.png", 0}}},
    {"loop_count_2",
     {whole(1, 70), whole(2, 70)},
     2,
     {},
     "{wait:3}{shot:a.png}{wait:3}{shot:b.png}{Esc}",
     {{"a.png", 0}, {"b.png", 1}}},
    // Delays of 0 and 1 stand for 10, 5 for 5: a pass of 0.25 s, three of them over by 1 s.
    {"short_delays",
     {whole(1, 0), whole(2, 1), whole(3, 5)},
     2,
     {},
     "{wait:1}{shot:a.png}{Esc}",
     {{"a.png", 2}}},
    // Delays of 0 and 1 stand for 10 hundredths, 5 and 50 for themselves: the frames come at
    // 0, 0.1, 0.2, 0.25 and 0.75 s, the last the first again.
    {"delays_0_1_5_50",
     {whole(1, 0), whole(2, 1), whole(3, 5), whole(4, 50)},
     NONE,
     {},
     "{wait:0.05}{shot:a.png}{wait:0.1}{shot:b.png}{wait:0.08}{shot:c.png}{wait:0.27}"
     "{shot:d.png}{wait:0.3}{shot:e.png}{Esc}",
     {{"a.png", 0}, {"b.png", 1}, {"c.png", 2}, {"d.png", 3}, {"e.png", 0}}},
    // A key stops the animation on the frame shown, which stays, and which zoom and another
    // mode show again.
    {"key_stops",
     {whole(1, 70), whole(2, 70)},
     0,
     {},
     "{wait:1}V{wait:2}{shot:a.png}{Esc}",
     {{"a.png", 1}}},
    {"zoom_after_key", disposal_frames(3), 0, {}, "{wait:2}2{shot:a.png}{Esc}", {{"a.png", 2}}},
    {"zoom_after_key_16_colours",
     disposal_frames(3),
     0,
     {"/E", "ANIM.GIF"},
     "{wait:2}2{shot:a.png}{Esc}",
     {{"a.png", 2}}},
    // The last frame stays when the loop count ends the animation, whatever its disposal.
    {"last_frame_stays",
     {whole(1, 70), {5, 3, 30, 20, 2, true, 2, 70, 4}},
     1,
     {},
     "{wait:4}{shot:a.png}{Esc}",
     {{"a.png", 1}}},
    {"still_with_a_disposal",
     {{5, 3, 30, 20, 2, true, 2, 0, 4}},
     NONE,
     {},
     "{wait:1}{shot:a.png}{Esc}",
     {{"a.png", 0}}},
    {"next_mode_after_key",
     disposal_frames(2),
     0,
     {},
     "{wait:2}+{shot:a.png}{Esc}",
     {{"a.png", 2}}},
    // Where no key is awaited only the first frame is drawn, its transparent pixels colour 0:
    // on the screen (/R, the slide show's first picture) and in far memory (its later ones).
    {"keep_screen_first_frame", first_frame_fixture(), 0, {"/R", "ANIM.GIF"}, "", {{"end.png", 0}}},
    {"slide_show_first_frame",
     first_frame_fixture(),
     0,
     {"/@SHOW"},
     "{shot:a.png}{wait:1}{shot:b.png}{wait:1}{shot:c.png}x",
     {{"c.png", 0}}},
    {"without_delays_drawn_once",
     {{0, 0, WIDTH, HEIGHT, 1, false, 0, 0, NONE}, {7, 5, 33, 21, 2, false, 0, 0, NONE}},
     NONE,
     {},
     "{wait:1}{shot:a.png}{Esc}",
     {{"a.png", 1}}},
};

class Animations : public testing::TestWithParam<AnimationCase> {};

TEST_P(Animations, EachScreenIsTheCompositeOfTheFramesShown)
{
    const AnimationCase& c = GetParam();
    std::string dir = scratch_directory(std::string("animation_") + c.name);
    Bytes file = make_gif(animation(c.frames, c.loop));
    write_bytes(dir + "/ORACLE.GIF", file);
    std::vector<OraclePicture> frames = pillow_frames(dir + "/ORACLE.GIF");
    ASSERT_FALSE(frames.empty()) << "Pillow did not read the fixture";

    run_case(c, dir, file);
    for (const Shot& shot : c.shots) {
        SCOPED_TRACE(shot.name);
        ASSERT_LT(size_t(shot.frame), frames.size());
        std::string still_dir =
            scratch_directory(std::string("animation_") + c.name + "_" + shot.name);
        run_case(c, still_dir, still_of(frames[size_t(shot.frame)]));
        ScreenImage shown, expected;
        ASSERT_TRUE(read_shot(dir + "/" + shot.name, shown));
        ASSERT_TRUE(read_shot(still_dir + "/" + shot.name, expected));
        EXPECT_EQ(shown.width, expected.width);
        EXPECT_TRUE(shown.pixels == expected.pixels) << "the screen is not frame " << shot.frame;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Animations, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<AnimationCase>& info) {
                             return std::string(info.param.name);
                         });

// GIF89a files that Debian packages ship (tools/install-deps.sh installs them for the tests):
// transparent icons and logos, and an animation of four frames of 0.25 s that loops for ever. The
// perl-tk files lie under the directory of the installed perl's version.
struct PackagedFile {
    const char* package;
    const char* path; // "*" stands for one directory level
    std::string keys;
    std::vector<Shot> shots;
};
const std::string STILL_SHOT = "{shot:a.png}{Esc}";
const PackagedFile PACKAGED[] = {
    {"perl-tk",
     "/usr/lib/*/perl5/*/Tk/anim.gif",
     "{wait:0.1}{shot:a.png}{wait:0.25}{shot:b.png}{wait:0.25}{shot:c.png}{wait:0.25}"
     "{shot:d.png}{wait:0.25}{shot:e.png}{Esc}",
     {{"a.png", 0}, {"b.png", 1}, {"c.png", 2}, {"d.png", 3}, {"e.png", 0}}},
    {"perl-tk", "/usr/lib/*/perl5/*/Tk/tranicon.gif", STILL_SHOT, {{"a.png", 0}}},
    {"docbook-xsl",
     "/usr/share/xml/docbook/stylesheet/docbook-xsl/images/warning.gif",
     STILL_SHOT,
     {{"a.png", 0}}},
    {"docbook-xsl",
     "/usr/share/xml/docbook/stylesheet/docbook-xsl/images/callouts/1.gif",
     STILL_SHOT,
     {{"a.png", 0}}},
    {"docbook-xsl",
     "/usr/share/xml/docbook/stylesheet/docbook-xsl/slides/images/face2.gif",
     STILL_SHOT,
     {{"a.png", 0}}},
    {"awstats", "/usr/share/doc/awstats/html/images/awstats.gif", STILL_SHOT, {{"a.png", 0}}},
    {"awstats", "/usr/share/doc/awstats/html/images/awstats_logo1.gif", STILL_SHOT, {{"a.png", 0}}},
    {"tklib",
     "/usr/share/doc/tklib/examples/tablelist/openFolder200.gif",
     STILL_SHOT,
     {{"a.png", 0}}},
    {"libtk8.6", "/usr/share/tcltk/tk8.6/images/pwrdLogo100.gif", STILL_SHOT, {{"a.png", 0}}},
    {"libtk8.6", "/usr/share/tcltk/tk8.6/images/tai-ku.gif", STILL_SHOT, {{"a.png", 0}}},
    {"cmake-data", "/usr/share/doc/cmake-data/CMakeLogo.gif", STILL_SHOT, {{"a.png", 0}}},
};

// The first file that `pattern` names, or "".
std::string find_file(const std::string& pattern)
{
    size_t star = pattern.find('*');
    if (star == std::string::npos)
        return std::filesystem::exists(pattern) ? pattern : "";
    std::string parent = pattern.substr(0, star);
    std::string rest = pattern.substr(pattern.find('/', star));
    std::error_code error;
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(parent, error)) {
        std::string path = find_file(entry.path().string() + rest);
        if (!path.empty())
            found.push_back(path);
    }
    std::sort(found.begin(), found.end());
    return found.empty() ? "" : found.front();
}

// The global colour table of a GIF file's bytes.
Bytes global_table_of(const Bytes& file)
{
    if (file.size() < 13 || !(file[10] & 0x80))
        return {};
    size_t bytes = 3u << ((file[10] & 7) + 1);
    return file.size() < 13 + bytes ? Bytes{}
                                    : Bytes(file.begin() + 13, file.begin() + long(13 + bytes));
}

class PackagedFiles : public testing::TestWithParam<PackagedFile> {};

TEST_P(PackagedFiles, EachScreenIsTheCompositeOfTheFramesShown)
{
    const PackagedFile& f = GetParam();
    std::string source = find_file(f.path);
    ASSERT_FALSE(source.empty()) << f.path << " is missing: tools/install-deps.sh installs "
                                 << f.package;
    Bytes file = read_bytes(source);
    Bytes table = global_table_of(file);
    ASSERT_FALSE(table.empty()) << "every file here has a global table";
    std::string dir = scratch_directory("packaged");
    write_bytes(dir + "/PIC.GIF", file);
    std::vector<OraclePicture> frames = pillow_frames(dir + "/PIC.GIF");
    ASSERT_FALSE(frames.empty()) << "Pillow did not read " << source;
    EXPECT_EQ(run_with_keys(dir, f.keys, {"/9", "PIC.GIF"}).exit_code, 0);
    for (const Shot& shot : f.shots) {
        SCOPED_TRACE(shot.name);
        ASSERT_LT(size_t(shot.frame), frames.size());
        const OraclePicture& frame = frames[size_t(shot.frame)];
        std::string still_dir = scratch_directory(std::string("packaged_") + shot.name);
        write_bytes(still_dir + "/PIC.GIF",
                    make_gif(one_image_gif(uint16_t(frame.width), uint16_t(frame.height), table,
                                           frame.indexes)));
        EXPECT_EQ(run_with_keys(still_dir, f.keys, {"PIC.GIF"}).exit_code, 0);
        ScreenImage shown, expected;
        ASSERT_TRUE(read_shot(dir + "/" + shot.name, shown));
        ASSERT_TRUE(read_shot(still_dir + "/" + shot.name, expected));
        EXPECT_TRUE(shown.pixels == expected.pixels)
            << source << ": the screen is not frame " << shot.frame;
    }
}

INSTANTIATE_TEST_SUITE_P(Debian, PackagedFiles, testing::ValuesIn(PACKAGED),
                         [](const testing::TestParamInfo<PackagedFile>& info) {
                             std::string name = info.param.path;
                             name = name.substr(name.rfind('/') + 1);
                             name = name.substr(0, name.find('.'));
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name + "_" + std::to_string(info.index);
                         });

// A save key stops the animation and saves the frame shown: the saved GIF87a shows as the still
// of that frame does.
TEST(AnimationKeys, ASaveSavesTheFrameShown)
{
    std::string dir = scratch_directory("animation_save");
    write_bytes(dir + "/ANIM.GIF", make_gif(animation({whole(1, 70), whole(2, 70)}, 0)));
    std::vector<OraclePicture> frames = pillow_frames(dir + "/ANIM.GIF");
    ASSERT_EQ(frames.size(), 2u);
    ASSERT_EQ(run_with_keys(dir, "{wait:1}GyFRAME{Enter}{Enter}", {"/9", "ANIM.GIF"}).exit_code, 0);
    write_bytes(dir + "/STILL.GIF", still_of(frames[1]));
    for (const char* name : {"FRAME", "STILL"}) {
        EXPECT_EQ(run_with_keys(dir, std::string("{shot:") + name + ".png}{Esc}",
                                {std::string(name) + ".GIF"})
                      .exit_code,
                  0);
    }
    ScreenImage saved, still;
    ASSERT_TRUE(read_shot(dir + "/FRAME.png", saved));
    ASSERT_TRUE(read_shot(dir + "/STILL.png", still));
    EXPECT_TRUE(saved.pixels == still.pixels) << "the saved picture is not the frame shown";
}

} // namespace
