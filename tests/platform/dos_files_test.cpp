/*
 * Checks the DOS file services against real files on the host, by register calls as well as by the
 * buffered streams and small helpers built for the program. The fixture resets the machine and
 * makes a scratch directory current, so plain DOS names resolve there. Tests plant files with host
 * calls, run the DOS operation and compare carry, the error code in AX and what is left on the
 * host. Host names are often in another case than the DOS names, because matching ignores case.
 * Renaming runs from a table of what already stands at the target name.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/runtime_library.h"
#include "tests/support/interrupt_calls.h"
#include "tests/support/machine_fixture.h"

namespace fs = std::filesystem;

namespace {

// A file that can't be opened also gives an empty string, so comparing with "" would not prove
// that it exists.
std::string host_contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DosFiles : public testing::Test {
  protected:
    void SetUp() override
    {
        reset_machine(MachineConfig{});
        root = scratch_directory("dos_files");
        // Must be saved before the change below. The current directory belongs to the whole
        // process, so TearDown puts it back for whatever test runs next.
        saved_cwd = fs::current_path();
        fs::current_path(root);
    }
    void TearDown() override { fs::current_path(saved_cwd); }
    fs::path root;
    fs::path saved_cwd;
};

TEST_F(DosFiles, CreateWriteSeekReadAndTruncate)
{
    char name[] = "OUT.DAT";
    Regs created = dos_call(0x3C00, 0, 0, 0, name);
    ASSERT_FALSE(created.carry);
    // Handles 0 to 4 are the standard ones, so the first file gets 5 or more.
    EXPECT_GE(created.ax, 5);
    uint16_t h = created.ax;
    char text[] = "0123456789";
    EXPECT_EQ(dos_call(0x4000, h, 10, 0, text).ax, 10);
    // CX:DX is a 32-bit offset and the new position comes back in DX:AX, so both halves are
    // checked.
    Regs seek = dos_call(0x4200, h, 0, 4);
    EXPECT_EQ(seek.ax, 4);
    EXPECT_EQ(seek.dx, 0);
    EXPECT_EQ(dos_call(0x4000, h, 0, 0, text).ax, 0); // CX 0 cuts the file here
    Regs end = dos_call(0x4202, h, 0, 0);
    EXPECT_EQ(end.ax, 4);
    // FFFFh:FFFEh is -2 as a signed 32-bit offset; from the end at 4 it lands on 2.
    Regs back = dos_call(0x4202, h, 0xFFFF, 0xFFFE); // two bytes before the end
    EXPECT_EQ(back.ax, 2);
    // Zeroed so that the two bytes read are followed by a terminator when the buffer is compared
    // as a string.
    char buffer[16] = {};
    Regs read = dos_call(0x3F00, h, sizeof buffer, 0, buffer);
    EXPECT_FALSE(read.carry);
    EXPECT_EQ(read.ax, 2);
    EXPECT_EQ(std::string(buffer), "23");
    EXPECT_FALSE(dos_call(0x3E00, h).carry);
    EXPECT_EQ(host_contents(root / "OUT.DAT"), "0123");
}

TEST_F(DosFiles, CreateKeepsTheGivenNameOrReusesTheExistingFile)
{
    std::ofstream(root / "bird.pcx") << "old contents";
    FileStream* s = stream_open("BIRD.PCX", "wb");
    ASSERT_NE(s, nullptr);
    stream_write(s, "new", 3);
    EXPECT_EQ(stream_close(s), 0);
    EXPECT_EQ(host_contents(root / "bird.pcx"), "new");
    // A count of one shows that BIRD.PCX reused bird.pcx and did not add a second file differing
    // only in case.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);

    s = stream_open("FRESH.GIF", "wb");
    ASSERT_NE(s, nullptr);
    stream_close(s);
    EXPECT_TRUE(fs::exists(root / "FRESH.GIF"));
    s = stream_open("TOOLONGNAME.GIFF", "wb"); // DOS keeps 8.3 of it
    ASSERT_NE(s, nullptr);
    stream_close(s);
    EXPECT_TRUE(fs::exists(root / "TOOLONGN.GIF"));
    EXPECT_EQ(stream_open("BAD*.GIF", "wb"), nullptr);
}

TEST_F(DosFiles, OpenErrors)
{
    char missing[] = "MISSING.GIF";
    // The codes tell the failures apart: 2 is a missing file, 3 a missing directory and 15 an
    // unknown drive. For the overlong name only the carry is checked.
    Regs r = dos_call(0x3D00, 0, 0, 0, missing);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 2);
    char no_dir[] = "NODIR\\A.GIF";
    r = dos_call(0x3D00, 0, 0, 0, no_dir);
    EXPECT_EQ(r.ax, 3);
    char other_drive[] = "Q:\\A.GIF";
    r = dos_call(0x3D00, 0, 0, 0, other_drive);
    EXPECT_EQ(r.ax, 15);
    char too_long[200];
    std::fill(std::begin(too_long), std::end(too_long), 'A');
    too_long[199] = 0;
    r = dos_call(0x3D00, 0, 0, 0, too_long);
    EXPECT_TRUE(r.carry);
}

TEST_F(DosFiles, HostDevicesAndPipesAreRefusedWithoutWaiting)
{
    // A pipe with no writer would hold a plain open, and a terminal device a read, for ever.
    ASSERT_EQ(mkfifo((root / "PIPE.GIF").c_str(), 0666), 0);
    ASSERT_TRUE(fs::exists("/dev/null"));
    for (const char* name : {"PIPE.GIF", "C:\\DEV\\NULL"}) {
        SCOPED_TRACE(name);
        std::string dos_name = name;
        // Covers opening for reading, opening for reading and writing, and creating, since each
        // could reach the device by its own path.
        for (uint16_t function : {uint16_t(0x3D00), uint16_t(0x3D02), uint16_t(0x3C00)}) {
            Regs r = dos_call(function, 0, 0, 0, dos_name.data());
            EXPECT_TRUE(r.carry);
            EXPECT_EQ(r.ax, 5); // access denied, as for a directory
        }
    }
    EXPECT_EQ(stream_open("PIPE.GIF", "rb"), nullptr);
}

TEST_F(DosFiles, HandlesRunOutAtTwentyAndBadOnesAreRefused)
{
    std::ofstream(root / "A.DAT") << "a";
    char name[] = "A.DAT";
    std::vector<uint16_t> handles;
    // Opens the same file until the table is full, which must be reported as error 4, too many
    // open files. Any other failure also ends the loop but fails the check.
    for (;;) {
        Regs r = dos_call(0x3D00, 0, 0, 0, name);
        if (r.carry) {
            EXPECT_EQ(r.ax, 4);
            break;
        }
        handles.push_back(r.ax);
    }
    EXPECT_EQ(handles.size(), 15u); // 20 less the five standard handles
    EXPECT_EQ(handles.front(), 5);
    for (uint16_t h : handles)
        EXPECT_FALSE(dos_call(0x3E00, h).carry);
    // Handle 5 has just been closed, 20 is the first number past the table and FFFFh is far
    // outside it. Each must give error 6, invalid handle.
    for (uint16_t bad : {uint16_t(5), uint16_t(20), uint16_t(0xFFFF)}) {
        Regs r = dos_call(0x3E00, bad);
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.ax, 6);
    }
}

TEST_F(DosFiles, DeleteRemovesTheMatchingHostFile)
{
    // The host name is in mixed case, so the delete has to search for a match and can't use the
    // DOS name as it stands. The second delete finds nothing and returns -1.
    std::ofstream(root / "Old.Gif") << "x";
    EXPECT_EQ(file_delete("OLD.GIF"), 0);
    EXPECT_FALSE(fs::exists(root / "Old.Gif"));
    EXPECT_EQ(file_delete("OLD.GIF"), -1);
}

TEST_F(DosFiles, StreamsBufferAndLeaveTheHandleForDirectReads)
{
    std::string data;
    for (int i = 0; i < 3000; ++i)
        data += char('A' + i % 26);
    std::ofstream(root / "DATA.BIN", std::ios::binary) << data;
    FileStream* s = stream_open("DATA.BIN", "rb");
    ASSERT_NE(s, nullptr);
    // Nothing is read ahead at the open: a direct DOS read gets the file from its start.
    char first[4] = {};
    // The direct read moves the handle's position to 3, and the stream's first read carries on
    // from there.
    EXPECT_EQ(dos_call(0x3F00, uint16_t(stream_handle(s)), 3, 0, first).ax, 3);
    EXPECT_EQ(std::string(first), "ABC");
    char part[11] = {};
    EXPECT_EQ(stream_read(s, part, 10), 10u);
    EXPECT_EQ(std::string(part), data.substr(3, 10));
    // The seek counts from what the caller has consumed, not from how far the buffer has read
    // ahead: 3 + 10 + 2 = 15. The one byte read next leaves 3000 - 16 = 2984 for the last read,
    // which asks for more than that.
    EXPECT_EQ(stream_seek(s, 2, SEEK_CUR), 0);
    EXPECT_EQ(stream_read(s, part, 1), 1u);
    EXPECT_EQ(part[0], data[15]);
    std::vector<char> rest(4000);
    EXPECT_EQ(stream_read(s, rest.data(), 4000), uint32_t(3000 - 16));
    EXPECT_EQ(stream_close(s), 0);

    FileStream* out = stream_open("COPY.BIN", "wb");
    ASSERT_NE(out, nullptr);
    // Pieces of 7 don't divide 3000, so the last one has 4 bytes. The contents are compared only
    // after the close, when everything buffered must be on disk.
    for (size_t at = 0; at < data.size(); at += 7)
        stream_write(out, data.data() + at, uint32_t(std::min<size_t>(7, data.size() - at)));
    EXPECT_EQ(stream_close(out), 0);
    EXPECT_EQ(host_contents(root / "COPY.BIN"), data);
}

TEST_F(DosFiles, TemporaryFilesGetNewNamesInTheGivenDirectory)
{
    fs::create_directory(root / "sub");
    std::ofstream(root / "sub" / "00000001") << "taken";
    // The call appends the new name to this string in place, so the buffer needs room for the
    // path, eight characters and the terminator.
    char path[32] = "SUB\\";
    Regs made = dos_call(0x5A00, 0, 0, 0, path);
    ASSERT_FALSE(made.carry);
    EXPECT_STREQ(path, "SUB\\00000002"); // the name of a file already there is passed over
    char text[] = "new";
    EXPECT_EQ(dos_call(0x4000, made.ax, 3, 0, text).ax, 3);
    EXPECT_FALSE(dos_call(0x6800, made.ax).carry);
    EXPECT_FALSE(dos_call(0x3E00, made.ax).carry);
    EXPECT_EQ(host_contents(root / "sub" / "00000002"), "new");
    EXPECT_EQ(host_contents(root / "sub" / "00000001"), "taken");

    char here[32] = "";
    Regs second = dos_call(0x5A00, 0, 0, 0, here);
    ASSERT_FALSE(second.carry);
    // The numbering goes on from the last name made: 00000001 is free in this directory, yet
    // 00000003 is chosen.
    EXPECT_STREQ(here, "00000003");
    EXPECT_TRUE(fs::exists(root / "00000003"));
    EXPECT_FALSE(dos_call(0x3E00, second.ax).carry);

    // The path must end in a separator. SUB exists as a directory, but without the backslash the
    // call fails with error 3.
    char no_separator[32] = "SUB";
    Regs refused = dos_call(0x5A00, 0, 0, 0, no_separator);
    EXPECT_TRUE(refused.carry);
    EXPECT_EQ(refused.ax, 3);
    // Handle 19 is the last slot of the table and is not open, so committing it fails.
    EXPECT_TRUE(dos_call(0x6800, 19).carry);
}

enum EntryKind {
    ENTRY_NONE,
    ENTRY_FILE,
    ENTRY_READ_ONLY,
    ENTRY_PRIVATE,
    ENTRY_LINK,
    ENTRY_DANGLING,
    ENTRY_DIRECTORY
};

// What is at root/name: a file "old" (read-only or private, 0600, as told), a link to
// root/elsewhere holding "elsewhere", a link to the missing root/nowhere, or a directory.
void make_entry(const fs::path& root, const std::string& name, EntryKind kind)
{
    const fs::path at = root / name;
    switch (kind) {
    case ENTRY_NONE: break;
    case ENTRY_FILE:
    case ENTRY_READ_ONLY:
    case ENTRY_PRIVATE:
        std::ofstream(at) << "old";
        // The mode is set explicitly because the one a new file gets depends on the process's
        // umask.
        chmod(at.c_str(), kind == ENTRY_READ_ONLY ? 0444 : kind == ENTRY_PRIVATE ? 0600 : 0644);
        break;
    case ENTRY_LINK:
        std::ofstream(root / "elsewhere") << "elsewhere";
        fs::create_symlink(root / "elsewhere", at);
        break;
    case ENTRY_DANGLING: fs::create_symlink(root / "nowhere", at); break;
    case ENTRY_DIRECTORY: fs::create_directory(at); break;
    }
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores
// and must be unique. With al 0 a taken name is refused; with 1 a file or link there is replaced,
// but a read-only file or a directory is not.
struct RenameCase {
    const char* name;
    EntryKind target;
    uint8_t al;
    bool renamed;
};
const RenameCase RENAME_CASES[] = {
    {"free_name", ENTRY_NONE, 0x00, true},
    {"taken_name_refused", ENTRY_FILE, 0x00, false},
    {"file_replaced", ENTRY_FILE, 0x01, true},
    {"private_file_replaced", ENTRY_PRIVATE, 0x01, true},
    {"read_only_file_kept", ENTRY_READ_ONLY, 0x01, false},
    {"link_replaced_not_followed", ENTRY_LINK, 0x01, true},
    {"dangling_link_replaced", ENTRY_DANGLING, 0x01, true},
    {"directory_kept", ENTRY_DIRECTORY, 0x01, false},
};

// DosFiles already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class DosRename : public DosFiles, public testing::WithParamInterface<RenameCase> {};

TEST_P(DosRename, ReplacesOnlyWhatItMay)
{
    const RenameCase& c = GetParam();
    std::ofstream(root / "NEW.TMP") << "new";
    make_entry(root, "pic.pcx", c.target);
    // Taken before the call and without following a link, so it describes the entry itself, even a
    // dangling one.
    const auto before = fs::symlink_status(root / "pic.pcx");
    char from[] = "NEW.TMP";
    char to[] = "PIC.PCX";
    Regs r = dos_es_di_call(uint16_t(0x5600 | c.al), from, to);
    EXPECT_EQ(r.carry, !c.renamed);
    if (c.renamed) {
        EXPECT_FALSE(fs::exists(root / "NEW.TMP"));
        // A free name is created as the program spelt it, while a replaced entry keeps its host
        // spelling.
        const fs::path now = c.target == ENTRY_NONE ? root / "PIC.PCX" : root / "pic.pcx";
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(now)));
        EXPECT_EQ(host_contents(now), "new");
        if (c.target == ENTRY_PRIVATE) {
            // The new contents take over the 0600 of the file they replace, so a private picture
            // does not become readable to others.
            EXPECT_EQ(fs::status(now).permissions(), before.permissions());
        }
    } else {
        // A refusal is error 5 and must leave both sides alone: the source keeps its contents and
        // the target stays the same kind of entry.
        EXPECT_EQ(r.ax, 5);
        EXPECT_EQ(host_contents(root / "NEW.TMP"), "new");
        EXPECT_EQ(fs::symlink_status(root / "pic.pcx").type(), before.type());
    }
    if (c.target == ENTRY_LINK) {
        EXPECT_EQ(host_contents(root / "elsewhere"), "elsewhere");
    }
    // Had the rename written through the dangling link, its target would now exist.
    EXPECT_FALSE(fs::exists(root / "nowhere"));
}
INSTANTIATE_TEST_SUITE_P(Targets, DosRename, testing::ValuesIn(RENAME_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DosFiles, AttributesOfFilesDirectoriesAndLinks)
{
    const struct {
        EntryKind kind;
        // DOS attribute bits: 20h archive, 01h read-only and 10h directory, so a read-only file is
        // 21h. A dangling link still counts as a file.
        int attribute; // -1: not found
    } cases[] = {{ENTRY_FILE, 0x20},     {ENTRY_READ_ONLY, 0x21}, {ENTRY_DIRECTORY, 0x10},
                 {ENTRY_DANGLING, 0x20}, {ENTRY_LINK, 0x20},      {ENTRY_NONE, -1}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        // All cases share one scratch directory, so each entry gets its own number.
        const std::string name = "entry" + std::to_string(n++);
        make_entry(root, name, c.kind);
        EXPECT_EQ(file_attributes(name.c_str()), c.attribute);
    }
}

TEST_F(DosFiles, ModeOtherThanReadOrWriteIsRefused)
{
    EXPECT_EQ(stream_open("X.GIF", "a"), nullptr);
    // The mode has to be rejected before anything is created on the host.
    EXPECT_FALSE(fs::exists(root / "X.GIF"));
}

} // namespace
