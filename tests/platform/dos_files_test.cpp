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
    EXPECT_GE(created.ax, 5);
    uint16_t h = created.ax;
    char text[] = "0123456789";
    EXPECT_EQ(dos_call(0x4000, h, 10, 0, text).ax, 10);
    Regs seek = dos_call(0x4200, h, 0, 4);
    EXPECT_EQ(seek.ax, 4);
    EXPECT_EQ(seek.dx, 0);
    EXPECT_EQ(dos_call(0x4000, h, 0, 0, text).ax, 0); // CX 0 cuts the file here
    Regs end = dos_call(0x4202, h, 0, 0);
    EXPECT_EQ(end.ax, 4);
    Regs back = dos_call(0x4202, h, 0xFFFF, 0xFFFE); // two bytes before the end
    EXPECT_EQ(back.ax, 2);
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
    for (uint16_t bad : {uint16_t(5), uint16_t(20), uint16_t(0xFFFF)}) {
        Regs r = dos_call(0x3E00, bad);
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.ax, 6);
    }
}

TEST_F(DosFiles, DeleteRemovesTheMatchingHostFile)
{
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
    EXPECT_EQ(dos_call(0x3F00, uint16_t(stream_handle(s)), 3, 0, first).ax, 3);
    EXPECT_EQ(std::string(first), "ABC");
    char part[11] = {};
    EXPECT_EQ(stream_read(s, part, 10), 10u);
    EXPECT_EQ(std::string(part), data.substr(3, 10));
    EXPECT_EQ(stream_seek(s, 2, SEEK_CUR), 0);
    EXPECT_EQ(stream_read(s, part, 1), 1u);
    EXPECT_EQ(part[0], data[15]);
    std::vector<char> rest(4000);
    EXPECT_EQ(stream_read(s, rest.data(), 4000), uint32_t(3000 - 16));
    EXPECT_EQ(stream_close(s), 0);

    FileStream* out = stream_open("COPY.BIN", "wb");
    ASSERT_NE(out, nullptr);
    for (size_t at = 0; at < data.size(); at += 7)
        stream_write(out, data.data() + at, uint32_t(std::min<size_t>(7, data.size() - at)));
    EXPECT_EQ(stream_close(out), 0);
    EXPECT_EQ(host_contents(root / "COPY.BIN"), data);
}

TEST_F(DosFiles, ModeOtherThanReadOrWriteIsRefused)
{
    EXPECT_EQ(stream_open("X.GIF", "a"), nullptr);
    EXPECT_FALSE(fs::exists(root / "X.GIF"));
}

} // namespace
