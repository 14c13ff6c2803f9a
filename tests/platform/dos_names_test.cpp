/*
 * Checks how host files appear under DOS names: lookup without regard to case, 8.3 aliases for
 * long names, drive letters, wildcard searches and the critical error raised by a drive that is
 * not ready. Most tests build a small scratch tree, enter it, and reach it through the stream and
 * find calls. Aliases and drive mappings are state of the machine that lasts across calls, so the
 * order of listing, removing and creating files matters. File sizes serve as fingerprints that
 * tell which host file a DOS name really led to.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/dos_names.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/runtime_library.h"
#include "tests/support/machine_fixture.h"

namespace fs = std::filesystem;

namespace {

// The size is the point, not the content: the fixture gives each file a different one, so a byte
// count identifies it.
void make_file(const fs::path& path, size_t size)
{
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

struct Found {
    std::string name;
    uint32_t size;
    // Orders by name alone, which is enough for sorting since names in one directory are unique;
    // equality below also compares the size.
    bool operator<(const Found& o) const { return name < o.name; }
    bool operator==(const Found& o) const { return name == o.name && size == o.size; }
};

// Runs a whole search: status 0 means the transfer area holds a match, anything else ends the
// loop. The area also carries the search position from one call to the next. Results come in the
// order found, so callers sort before comparing.
std::vector<Found> find_all(const std::string& spec, uint16_t attribute = 0)
{
    std::vector<Found> found;
    DiskTransferArea dta{};
    for (int status = dos_findfirst(spec.c_str(), attribute, &dta); status == 0;
         status = dos_findnext(&dta))
        found.push_back(Found{dta.name, dta.size});
    return found;
}

// Sorts the names so that a comparison does not depend on the order in which the host lists its
// directory.
std::vector<std::string> names_of(const std::vector<Found>& found)
{
    std::vector<std::string> names;
    for (const Found& f : found)
        names.push_back(f.name);
    std::sort(names.begin(), names.end());
    return names;
}

// A scratch tree, entered as the host's current directory for the test.
class DosNamespace : public testing::Test {
  protected:
    void SetUp() override
    {
        // The reset comes first so that aliases given out by an earlier test cannot shift the
        // numbers expected here.
        reset_machine(MachineConfig{});
        root = scratch_directory("dos_names");
        make_file(root / "bird.gif", 10);
        make_file(root / "Tiger.GIF", 20);
        // This name and the next share the stem ALONGN once spaces are dropped and six letters
        // kept, so they compete for the numbers ~1 and ~2.
        make_file(root / "a long name.gif", 30);
        make_file(root / "a long name2.gif", 31);
        make_file(root / "verylongname.jpeg", 40);
        make_file(root / "README", 5);
        make_file(root / ".hidden.gif", 50);
        fs::create_directory(root / "Pics");
        make_file(root / "Pics" / "fish.gif", 60);
        // The current directory belongs to the whole process, so it is saved here and put back in
        // TearDown; otherwise later tests would run inside this tree.
        saved_cwd = fs::current_path();
        fs::current_path(root);
    }
    void TearDown() override { fs::current_path(saved_cwd); }
    fs::path root;
    fs::path saved_cwd;
};

TEST_F(DosNamespace, NamesMatchWithoutRegardToCase)
{
    // The last name has a drive but no leading backslash, so it is taken from the current
    // directory of C:, which is the scratch tree.
    for (const char* name : {"BIRD.GIF", "bird.gif", "BiRd.GiF", "TIGER.GIF", "PICS\\FISH.GIF",
                             "pics/fish.gif", "C:PICS\\FISH.GIF"}) {
        SCOPED_TRACE(name);
        FileStream* s = stream_open(name, "rb");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(stream_close(s), 0);
    }
    EXPECT_EQ(stream_open("BIRDS.GIF", "rb"), nullptr);
}

TEST_F(DosNamespace, AbsolutePathsStartAtTheHostRoot)
{
    std::string dos = host_path_to_dos(root.string());
    EXPECT_EQ(dos.substr(0, 3), "C:\\");
    EXPECT_EQ(dos.find('/'), std::string::npos);
    FileStream* s = stream_open((dos + "\\PICS\\FISH.GIF").c_str(), "rb");
    ASSERT_NE(s, nullptr);
    stream_close(s);
    // The host path already starts with a slash, so this reads C:/... and checks that forward
    // slashes and host spelling work after a drive letter too.
    std::string unix_style = "C:" + root.string() + "/Pics/fish.gif";
    s = stream_open(unix_style.c_str(), "rb");
    ASSERT_NE(s, nullptr);
    stream_close(s);
}

TEST_F(DosNamespace, DotAndDotDotWork)
{
    // The last name climbs out of the scratch directory and comes back in by its upper-case name,
    // so the parent directory is searched without regard to case as well.
    for (const char* name :
         {".\\BIRD.GIF", "PICS\\..\\BIRD.GIF", "PICS\\.\\FISH.GIF", "..\\DOS_NAMES\\BIRD.GIF"}) {
        SCOPED_TRACE(name);
        FileStream* s = stream_open(name, "rb");
        ASSERT_NE(s, nullptr);
        stream_close(s);
    }
    // Moves down one level so that the search has to climb; TearDown leaves the tree whatever the
    // current directory is by then.
    fs::current_path(root / "Pics");
    EXPECT_EQ(names_of(find_all("..\\B*.*")), std::vector<std::string>{"BIRD.GIF"});
}

TEST_F(DosNamespace, LongHostNamesGetStableUniqueAliases)
{
    // "a long name.gif" loses its spaces, keeps six letters and gains a number: ALONGN~1.GIF. The
    // extension jpeg is cut to JPE. Names that already fit are just put in upper case.
    const std::vector<std::string> expected = {"ALONGN~1.GIF", "ALONGN~2.GIF", "BIRD.GIF",
                                               "README",       "TIGER.GIF",    "VERYLO~1.JPE"};
    EXPECT_EQ(names_of(find_all("*.*")), expected);
    // The second listing must repeat the first, since a program may open a name it read from an
    // earlier search.
    EXPECT_EQ(names_of(find_all("*.*")), expected);
    FileStream* s = stream_open("ALONGN~2.GIF", "rb");
    ASSERT_NE(s, nullptr);
    uint8_t buffer[64];
    // The buffer is larger than the file, so the count read is the file's full size, and 31 bytes
    // belong to the second long name.
    EXPECT_EQ(stream_read(s, buffer, sizeof buffer), 31u); // "a long name2.gif"
    stream_close(s);
}

TEST_F(DosNamespace, AnAliasStepsPastARealShortNameItWouldRepeat)
{
    // Made before the first listing, so the real name is there when aliases are chosen. It keeps
    // ~1 and the two long names move on to ~2 and ~3.
    make_file(root / "ALONGN~1.GIF", 1);
    std::vector<std::string> names = names_of(find_all("ALONGN~?.GIF"));
    EXPECT_EQ(names, (std::vector<std::string>{"ALONGN~1.GIF", "ALONGN~2.GIF", "ALONGN~3.GIF"}));
    std::set<std::string> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), names.size());
}

TEST_F(DosNamespace, ManyLongNamesOfOneStemAreNumberedPastTheRealShortNames)
{
    // The aliases cross to two and three digits, where the stem loses a letter each time, and
    // step past two real short names on the way.
    make_file(root / "PHOTOO~5.GIF", 1);
    make_file(root / "PHOTO~12.GIF", 1);
    const int long_names = 120;
    for (int i = 1; i <= long_names; ++i) {
        char name[32];
        // Without spaces the stem is PHOTOOFADAY and three digits, so all 120 names start from the
        // same six letters.
        snprintf(name, sizeof name, "photo of a day %03d.gif", i);
        make_file(root / name, 1);
    }
    std::vector<std::string> expected = {"PHOTO~12.GIF", "PHOTOO~5.GIF"};
    // Numbers 5 and 12 belong to the real files, so 120 aliases use up the numbers 1 to 122.
    for (int n = 1; int(expected.size()) < long_names + 2; ++n) {
        if (n == 5 || n == 12)
            continue;
        std::string number = "~" + std::to_string(n);
        // The stem shrinks to keep the whole at eight characters: PHOTOO~7, PHOTO~10, PHOT~100.
        expected.push_back(std::string("PHOTOO").substr(0, 8 - number.size()) + number + ".GIF");
    }
    // Four letters are all that the three-digit aliases keep of the stem, so a longer pattern
    // would miss them.
    std::vector<std::string> found = names_of(find_all("PHOT*.GIF"));
    std::sort(found.begin(), found.end());
    // Counting order is not text order: PHOTO~10 sorts before PHOTOO~1, so both lists are sorted
    // the same way.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

// An alias handed out names the same host file for the whole run: a file that is gone leaves
// its alias unused (it opens nothing), new long names are numbered past it, and the file's name
// coming back gets its old alias. A new run starts afresh.
TEST_F(DosNamespace, AnAliasNamesOneHostFileForTheWholeRun)
{
    // Returns the number of bytes read, or -1 when the name opens nothing. The files used here are
    // shorter than the buffer, so the number tells which one was opened.
    auto read_size = [](const char* name) {
        FileStream* s = stream_open(name, "rb");
        if (s == nullptr)
            return -1;
        uint8_t buffer[64];
        int size = int(stream_read(s, buffer, sizeof buffer));
        stream_close(s);
        return size;
    };
    // This first listing hands out ~1 and ~2; the rest of the test depends on it having happened
    // before the file is removed.
    EXPECT_EQ(names_of(find_all("ALONGN~*.GIF")),
              (std::vector<std::string>{"ALONGN~1.GIF", "ALONGN~2.GIF"}));
    fs::remove(root / "a long name.gif");
    EXPECT_EQ(names_of(find_all("ALONGN~*.GIF")), std::vector<std::string>{"ALONGN~2.GIF"});
    EXPECT_EQ(read_size("ALONGN~1.GIF"), -1) << "the alias of a file that is gone opens nothing";
    EXPECT_EQ(read_size("ALONGN~2.GIF"), 31);
    make_file(root / "a long name3.gif", 32);
    // The old name returns with a new size, 33. It must take back ~1, while the newcomer of 32
    // bytes gets ~3, though ~1 was free of any file in between.
    make_file(root / "a long name.gif", 33);
    EXPECT_EQ(names_of(find_all("ALONGN~*.GIF")),
              (std::vector<std::string>{"ALONGN~1.GIF", "ALONGN~2.GIF", "ALONGN~3.GIF"}));
    EXPECT_EQ(read_size("ALONGN~1.GIF"), 33);
    EXPECT_EQ(read_size("ALONGN~3.GIF"), 32);

    // The reset forgets the aliases, and the removal follows before any name is looked up. The
    // numbering then starts with the 31-byte file, which had ~2 until now.
    reset_machine(MachineConfig{});
    fs::remove(root / "a long name.gif");
    EXPECT_EQ(read_size("ALONGN~1.GIF"), 31) << "a new run names the files afresh";
}

// However a directory is spelt, its names are the ones it gave out.
TEST_F(DosNamespace, ADirectoryKeepsItsNamesUnderEverySpelling)
{
    std::vector<DosEntry> entries;
    ASSERT_TRUE(list_dos_directory("./", entries));
    // With the first file gone, a directory numbered afresh would give the remaining one ~1.
    // Seeing ~2 below shows that the spelling led to the names already given out.
    fs::remove(root / "a long name.gif");
    for (const std::string& spelling :
         {root.string() + "/Pics/../", root.string() + "//./", std::string("Pics/..")}) {
        SCOPED_TRACE(spelling);
        ASSERT_TRUE(list_dos_directory(spelling, entries));
        auto e = std::find_if(entries.begin(), entries.end(),
                              [](const DosEntry& d) { return d.host_name == "a long name2.gif"; });
        ASSERT_NE(e, entries.end());
        EXPECT_EQ(e->dos_name, "ALONGN~2.GIF");
    }
}

// Long names on the command line become the aliases the menu shows, relative to the current
// directory or from the root on drive C:.
TEST_F(DosNamespace, HostPathsTakeTheirDosNames)
{
    std::string dos_root = host_path_to_dos(root.string());
    // A leading "./" is dropped and a trailing slash kept, but ".." is not folded away. A name
    // that does not exist has no alias to take, so it is put in upper case with its space intact.
    const std::pair<std::string, std::string> cases[] = {
        {"a long name2.gif", "ALONGN~2.GIF"},
        {"Pics/fish.gif", "PICS\\FISH.GIF"},
        {"./Pics/", "PICS\\"},
        {".", "."},
        {"Pics/../bird.gif", "PICS\\..\\BIRD.GIF"},
        {"no such.gif", "NO SUCH.GIF"},
        {root.string() + "/a long name.gif", dos_root + "\\ALONGN~1.GIF"},
    };
    for (const auto& [host, dos] : cases) {
        SCOPED_TRACE(host);
        EXPECT_EQ(host_path_to_dos(host), dos);
    }
}

// A further drive is a host directory of its own: its root is where "\\" and ".." stop, and
// it is its own current directory. Drives not mapped do not exist.
TEST_F(DosNamespace, FurtherDrivesAreMappedDirectories)
{
    // C: is the host's root, so mapped directories get letters from D: on. A trailing slash does
    // not make a different directory: the third call gets D again and uses up no letter.
    EXPECT_EQ(map_dos_drive((root / "Pics").string()), 'D');
    EXPECT_EQ(map_dos_drive(root.string() + "/"), 'E');
    EXPECT_EQ(map_dos_drive((root / "Pics").string() + "/"), 'D') << "mapped once";
    // ".." at the root of D: stays there, so D:..\..\FISH.GIF is still the file in Pics. Names on
    // D: and E: without a leading backslash start from the drive's own root.
    for (const char* name : {"D:\\FISH.GIF", "D:FISH.GIF", "d:\\..\\FISH.GIF", "D:..\\..\\FISH.GIF",
                             "E:\\PICS\\FISH.GIF", "E:PICS\\..\\PICS\\FISH.GIF"}) {
        SCOPED_TRACE(name);
        FileStream* s = stream_open(name, "rb");
        ASSERT_NE(s, nullptr);
        stream_close(s);
    }
    EXPECT_EQ(names_of(find_all("D:*.*")), std::vector<std::string>{"FISH.GIF"});
    DiskTransferArea dta{};
    EXPECT_NE(dos_findfirst("F:\\*.*", 0, &dta), 0) << "F: is not mapped";
    // Uses up the 21 letters from F to Z. These directories are never created, so mapping does not
    // depend on their being there.
    for (int drive = 'F'; drive <= 'Z'; ++drive)
        EXPECT_EQ(map_dos_drive(root.string() + "/d" + std::to_string(drive)), drive);
    EXPECT_EQ(map_dos_drive(root.string() + "/more"), 0) << "Z: is the last letter";
}

TEST_F(DosNamespace, FindWithAttributeZeroListsOnlyNormalFiles)
{
    std::vector<Found> found = find_all("*.*");
    std::sort(found.begin(), found.end());
    const std::vector<Found> expected = {{"ALONGN~1.GIF", 30}, {"ALONGN~2.GIF", 31},
                                         {"BIRD.GIF", 10},     {"README", 5},
                                         {"TIGER.GIF", 20},    {"VERYLO~1.JPE", 40}};
    EXPECT_EQ(found, expected); // no PICS directory, no .hidden.gif
    // Attribute 12h adds hidden files (02h) and directories (10h) to the normal ones: .hidden.gif
    // and PICS make two more.
    EXPECT_EQ(names_of(find_all("*.*", 0x12)).size(), expected.size() + 2);
}

TEST_F(DosNamespace, FindFirstReportsNoMatchAndBadPaths)
{
    DiskTransferArea dta{};
    EXPECT_NE(dos_findfirst("*.PCX", 0, &dta), 0);
    // Error 3 is a path that does not exist; error 15 below is a drive letter that is not mapped,
    // as no test step here maps D:.
    EXPECT_EQ(dos_findfirst("NOWHERE\\*.*", 0, &dta), 3);
    EXPECT_EQ(dos_findfirst("D:\\*.*", 0, &dta), 15);
    EXPECT_NE(dos_findfirst("PICS", 0, &dta), 0); // a directory is not a normal file
}

TEST_F(DosNamespace, TwoSearchesRunSideBySide)
{
    DiskTransferArea first{}, second{};
    ASSERT_EQ(dos_findfirst("*.GIF", 0, &first), 0);
    ASSERT_EQ(dos_findfirst("PICS\\*.*", 0, &second), 0);
    EXPECT_STREQ(second.name, "FISH.GIF");
    // Starts at 1 for the match that dos_findfirst already delivered; BIRD, TIGER and the two
    // ALONGN aliases make 4. The second search was begun in between, so a position shared by both
    // would spoil the count.
    int more = 1;
    while (dos_findnext(&first) == 0)
        ++more;
    EXPECT_EQ(more, 4);
    EXPECT_NE(dos_findnext(&second), 0);
}

struct MatchCase {
    const char* pattern;
    const char* name;
    bool matches;
};

// Name and extension are matched as separate fields. A star takes the rest of its field, so
// B*D.GIF accepts BX.GIF and the D is ignored. A question mark also accepts a missing character at
// the end, as in BIRD?.GIF. A lone star leaves the extension empty, so it matches README but not
// BIRD.GIF.
const MatchCase MATCH_CASES[] = {
    {"*.*", "BIRD.GIF", true},      {"*.*", "README", true},        {"*.GIF", "BIRD.GIF", true},
    {"*.GIF", "BIRD.PCX", false},   {"*.GIF", "GIF", false},        {"B*.GIF", "BIRD.GIF", true},
    {"B*D.GIF", "BX.GIF", true},    {"?IRD.GIF", "BIRD.GIF", true}, {"BIRD?.GIF", "BIRD.GIF", true},
    {"BIRD.G?F", "BIRD.GIF", true}, {"BIR.GIF", "BIRD.GIF", false}, {"*", "README", true},
    {"*", "BIRD.GIF", false},       {"*.", "README", true},         {"bird.gif", "BIRD.GIF", true},
    {"*.G*", "BIRD.GIF", true},     {"????????.???", "A.B", true},  {"?.GIF", "AB.GIF", false},
};

class WildcardMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(WildcardMatch, FollowsTheEightThreeFields)
{
    EXPECT_EQ(dos_wildcard_match(GetParam().pattern, GetParam().name), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(Patterns, WildcardMatch, testing::ValuesIn(MATCH_CASES));

TEST(ShortNames, LegalEightThreeNamesOnly)
{
    // A stem of one to eight characters and an extension of at most three; either case and some
    // punctuation are allowed.
    for (const char* good : {"A", "BIRD.GIF", "12345678.123", "A~1.X", "bird.gif", "$#&.{}"})
        EXPECT_TRUE(valid_short_name(good)) << good;
    // Refused are an empty stem or name, a field too long, a second dot, a space, a plus sign and
    // a dot with nothing after it.
    for (const char* bad : {"", ".GIF", "123456789", "A.1234", "A.B.C", "A B.GIF", "A+B", "A."})
        EXPECT_FALSE(valid_short_name(bad)) << bad;
}

// Leaves at once with a code of its own, so the parent process can tell that this handler ran and
// not the default one, which exits with 2.
void not_ready_handler()
{
    _exit(7);
}

TEST(DriveNotReady, EntersTheDefaultCriticalErrorHandler)
{
    // The statement runs in a child process, since the handler ends the program. The reset is
    // inside it so that the child sets up its own machine.
    EXPECT_EXIT(
        {
            reset_machine(MachineConfig{});
            stream_open("A:\\BIRD.GIF", "rb");
        },
        testing::ExitedWithCode(2), "Critical error");
}

TEST(DriveNotReady, EntersTheInstalledHandlerForEveryService)
{
    // A rooted path, a lower-case drive with a wildcard and a name relative to the drive all have
    // to reach vector 24h before any search result comes back.
    for (const char* path : {"A:\\BIRD.GIF", "b:*.*", "A:X"}) {
        SCOPED_TRACE(path);
        EXPECT_EXIT(
            {
                reset_machine(MachineConfig{});
                set_vector(0x24, not_ready_handler);
                DiskTransferArea dta{};
                dos_findfirst(path, 0, &dta);
            },
            testing::ExitedWithCode(7), "");
    }
}

} // namespace
