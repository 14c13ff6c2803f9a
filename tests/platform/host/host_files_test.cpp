// The host's file seam on its own: the error kinds the DOS services turn into DOS error codes,
// short reads at a file's end, and directory listings that give a link the kind it leads to.
#include "platform/host/host_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a directory with a six-byte file, a subdirectory, a link to each of these and a
// named pipe. The tests rely on these exact names and on the file's length.
class HostFiles : public testing::Test {
  protected:
    void SetUp() override
    {
        root = scratch_directory("host_files");
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // a test opens the file.
        std::ofstream(root / "PIC.GIF") << "GIF87a";
        fs::create_directory(root / "DIR");
        fs::create_directory_symlink(root / "DIR", root / "LINKDIR");
        fs::create_symlink(root / "PIC.GIF", root / "LINKPIC");
        ASSERT_EQ(mkfifo((root / "PIPE").c_str(), 0666), 0);
    }
    std::string at(const std::string& name) const { return (root / name).string(); }
    fs::path root;
};

struct OpenCase {
    const char* name;
    HostOpenMode mode;
    HostError error;
};
const OpenCase OPEN_CASES[] = {
    {"MISSING.GIF", HOST_OPEN_READ, HOST_NOT_FOUND},
    {"PIC.GIF/INNER.GIF", HOST_OPEN_READ, HOST_NOT_DIRECTORY}, // a file used as a directory
    {"DIR", HOST_OPEN_READ, HOST_DENIED},
    {"PIPE", HOST_OPEN_READ, HOST_DENIED}, // refused, and without waiting for a writer
    {"PIPE", HOST_OPEN_CREATE, HOST_DENIED},
    {"LINKPIC", HOST_OPEN_READ, HOST_OK},
    {"NEW.GIF", HOST_OPEN_CREATE, HOST_OK},
};

TEST_F(HostFiles, OpenTellsWhatWentWrong)
{
    for (const OpenCase& c : OPEN_CASES) {
        SCOPED_TRACE(c.name);
        HostFile file = NO_HOST_FILE;
        EXPECT_EQ(host_open_file(at(c.name), c.mode, file), c.error);
        // A handle must come back exactly when the open succeeds; a failed open leaves
        // NO_HOST_FILE.
        EXPECT_EQ(file != NO_HOST_FILE, c.error == HOST_OK);
        if (file != NO_HOST_FILE) {
            EXPECT_EQ(host_close_file(file), HOST_OK);
        }
    }
}

TEST_F(HostFiles, AReadStopsShortOnlyAtTheEnd)
{
    HostFile file = NO_HOST_FILE;
    ASSERT_EQ(host_open_file(at("PIC.GIF"), HOST_OPEN_READ, file), HOST_OK);
    uint8_t buffer[16] = {};
    // Starts at a value no read here can give, so the count must have been stored by the call.
    uint32_t done = 99;
    EXPECT_EQ(host_read_file(file, buffer, 4, done), HOST_OK);
    EXPECT_EQ(done, 4u);
    // Four of the six bytes are gone, so a request for 16 yields 2. The next read gives 0 and
    // still HOST_OK: the end of a file is no error.
    EXPECT_EQ(host_read_file(file, buffer, sizeof buffer, done), HOST_OK);
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(std::string(buffer, buffer + 2), "7a");
    EXPECT_EQ(host_read_file(file, buffer, sizeof buffer, done), HOST_OK);
    EXPECT_EQ(done, 0u);
    // Three back from the end of six bytes is position 3. A target before the start gives -1
    // instead of a position.
    EXPECT_EQ(host_seek_file(file, -3, HOST_SEEK_END), 3);
    EXPECT_EQ(host_seek_file(file, -4, HOST_SEEK_START), -1);
    host_close_file(file);
}

TEST_F(HostFiles, AListingGivesALinkTheKindItLeadsTo)
{
    std::vector<HostDirEntry> entries;
    ASSERT_TRUE(host_list_directory(root.string(), entries));
    std::vector<std::string> directories, others;
    for (const HostDirEntry& e : entries)
        (e.directory ? directories : others).push_back(e.name);
    // The order of a directory listing is not fixed, so both lists are sorted before they are
    // compared.
    std::sort(directories.begin(), directories.end());
    std::sort(others.begin(), others.end());
    EXPECT_EQ(directories, (std::vector<std::string>{"DIR", "LINKDIR"}));
    EXPECT_EQ(others, (std::vector<std::string>{"LINKPIC", "PIC.GIF", "PIPE"})); // no . or ..
    // A plain file and a missing name both fail, rather than giving an empty listing.
    EXPECT_FALSE(host_list_directory(at("PIC.GIF"), entries));
    EXPECT_FALSE(host_list_directory(at("MISSING"), entries));
}

} // namespace
