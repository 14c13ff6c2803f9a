// Saves over existing files that fail half-way: write errors and signals put into the program's
// writes by a preloaded library, a file-size limit, a full file system. Whatever happens, every
// file the save was to replace is left byte for byte as it was, and nothing of the save's is
// left behind, except after SIGKILL, where at most the save's files under their temporary names
// may stay.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/app_run.h"
#include "tests/support/gif_builder.h"
#include "tests/support/machine_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr int CRITICAL_ERROR_CODE = 2;
constexpr int CTRL_C_CODE = 1;
constexpr int ENDED_BY_SIGNAL = -1; // what run_lumo reports for a process a signal ended
constexpr int ANY_CODE = -2;

// 320 x 200 in 256 colours of noise, so that every format's file is tens of kilobytes and is
// written in several pieces.
void write_noise_picture(const std::string& path)
{
    Bytes pixels(320 * 200);
    uint32_t state = 12345;
    for (uint8_t& pixel : pixels) {
        state = state * 1103515245u + 12345u;
        pixel = uint8_t(state >> 16);
    }
    write_bytes(path, make_gif(one_image_gif(320, 200, spread_table(256), pixels)));
}

// The keys answer "exists. Change name?" with N, so that the save replaces the old file; the
// Enters answer a failure's wait and end the program.
struct SaveKey {
    const char* name;
    const char* keys;
    std::vector<std::string> targets;
};
void PrintTo(const SaveKey& key, std::ostream* out)
{
    *out << key.name;
}
const SaveKey SAVE_KEYS[] = {
    {"gif", "GN{Enter}{Enter}", {"PIC.GIF"}},
    {"interlaced_gif", "IN{Enter}{Enter}", {"PIC.GIF"}},
    {"pcx", "ZN{Enter}{Enter}", {"PIC.PCX"}},
    {"ilbm", "DN{Enter}{Enter}", {"PIC.LBM"}},
    {"targa", "TN{Enter}{Enter}", {"PIC.TGA"}},
    {"halo", "CNN{Enter}{Enter}", {"PIC.PAL", "PIC.CUT"}},
    {"pictor", "PN{Enter}{Enter}", {"PIC.PIC"}},
    {"colorix", "RN{Enter}{Enter}", {"PIC.SCI"}},
};

struct Fault {
    const char* name;
    const char* shim_fault; // LUMO_FAULT, or null
    int at;                 // LUMO_FAULT_AT
    bool size_limit;        // run under a file-size limit of 16 KB instead
    int exit_code;          // ANY_CODE where the writer decides (a report, or its own exit)
    bool may_leave_files;   // the save's files may stay under their temporary names
};
const Fault FAULTS[] = {
    {"full_disk", "enospc", 2, false, ANY_CODE, false},
    {"io_error", "eio", 2, false, CRITICAL_ERROR_CODE, false},
    {"io_error_at_close", "close_eio", 1, false, CRITICAL_ERROR_CODE, false},
    {"file_too_large", "efbig", 2, false, ANY_CODE, false},
    {"size_limit", nullptr, 0, true, ANY_CODE, false},
    {"ctrl_c", "sigint", 2, false, CTRL_C_CODE, false},
    {"terminated", "sigterm", 2, false, ENDED_BY_SIGNAL, false},
    {"hung_up", "sighup", 2, false, ENDED_BY_SIGNAL, false},
    {"killed", "sigkill", 2, false, ENDED_BY_SIGNAL, true},
};

std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

std::set<std::string> names_in(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// A disk directory holding the picture and an old file of each target's name, each old file of
// bytes of its own.
struct Disk {
    std::string dir;
    std::vector<Bytes> old_files;
    std::set<std::string> names;
};

Disk prepare_disk(const std::string& dir, const SaveKey& key)
{
    Disk disk{dir, {}, {}};
    fs::create_directories(dir);
    write_noise_picture(dir + "/PIC.GIF");
    for (size_t i = 0; i < key.targets.size(); ++i) {
        if (key.targets[i] != "PIC.GIF") {
            Bytes old(3000);
            for (size_t b = 0; b < old.size(); ++b)
                old[b] = uint8_t(b * 7 + i);
            write_bytes(dir + "/" + key.targets[i], old);
        }
        disk.old_files.push_back(read_bytes(dir + "/" + key.targets[i]));
    }
    disk.names = names_in(dir);
    return disk;
}

LumoRun run_with_fault(const Disk& disk, const SaveKey& key, const Fault& fault,
                       const std::string& mark)
{
    std::string command;
    if (fault.size_limit)
        command = "ulimit -f 16; ";
    if (fault.shim_fault)
        command += std::string("export LD_PRELOAD=") + LUMO_WRITE_FAULTS +
                   " ASAN_OPTIONS=verify_asan_link_order=0 LUMO_FAULT_DIR=" + quoted(disk.dir) +
                   " LUMO_FAULT=" + fault.shim_fault +
                   " LUMO_FAULT_AT=" + std::to_string(fault.at) +
                   " LUMO_FAULT_MARK=" + quoted(mark) + "; ";
    command += "exec " + quoted(lumo_binary()) +
               " --headless --keys " + quoted(key.keys) + " PIC.GIF";
    return run_lumo({"-c", command}, disk.dir, "/bin/bash");
}

class SaveFaults : public testing::TestWithParam<SaveKey> {};

TEST_P(SaveFaults, LeaveTheOldFilesAsTheyWere)
{
    const SaveKey& key = GetParam();
    const std::string scratch = scratch_directory(std::string("save_faults_") + key.name);
    for (const Fault& fault : FAULTS) {
        SCOPED_TRACE(fault.name);
        const std::string dir = scratch + "/" + fault.name;
        const std::string mark = scratch + "/" + fault.name + ".fired";
        const Disk disk = prepare_disk(dir, key);
        const LumoRun run = run_with_fault(disk, key, fault, mark);
        if (fault.shim_fault) {
            EXPECT_TRUE(fs::exists(mark)) << "the fault never came";
        }
        if (fault.exit_code != ANY_CODE) {
            EXPECT_EQ(run.exit_code, fault.exit_code) << run.out;
        }
        for (size_t i = 0; i < key.targets.size(); ++i)
            EXPECT_TRUE(read_bytes(dir + "/" + key.targets[i]) == disk.old_files[i])
                << key.targets[i] << " changed";
        std::set<std::string> left = names_in(dir);
        for (const std::string& name : disk.names)
            left.erase(name);
        EXPECT_LE(left.size(), fault.may_leave_files ? key.targets.size() : 0u)
            << "left behind: " << (left.empty() ? "" : *left.begin());
    }
}

// Without a fault the same keys replace every old file, and leave nothing else.
TEST_P(SaveFaults, WithoutAFaultReplaceTheOldFiles)
{
    const SaveKey& key = GetParam();
    const Disk disk = prepare_disk(scratch_directory(std::string("save_whole_") + key.name), key);
    const LumoRun run = run_lumo({"--headless", "--keys", key.keys, "PIC.GIF"}, disk.dir);
    EXPECT_EQ(run.exit_code, 0);
    for (size_t i = 0; i < key.targets.size(); ++i) {
        const Bytes now = read_bytes(disk.dir + "/" + key.targets[i]);
        EXPECT_FALSE(now.empty());
        EXPECT_FALSE(now == disk.old_files[i]) << key.targets[i] << " was not replaced";
    }
    EXPECT_EQ(names_in(disk.dir), disk.names);
}

bool have_command(const std::string& probe)
{
    return std::system((probe + " >/dev/null 2>&1").c_str()) == 0;
}

// A real file system that fills up: a tmpfs of its own, mounted in a mount namespace, with
// room for the picture, the old files and a few kilobytes more. What is left on it is copied
// out before the namespace ends.
TEST_P(SaveFaults, OnAFullFileSystemLeaveTheOldFilesAsTheyWere)
{
    const std::string unshare = have_command("unshare -m true")    ? "unshare -m"
                                : have_command("unshare -rm true") ? "unshare -rm"
                                                                   : "";
    if (unshare.empty())
        GTEST_SKIP() << "no mount namespace here";
    const SaveKey& key = GetParam();
    const std::string scratch = scratch_directory(std::string("save_tmpfs_") + key.name);
    const Disk source = prepare_disk(scratch + "/source", key);
    const std::string mount_point = scratch + "/disk";
    const std::string copy = scratch + "/after";
    fs::create_directories(mount_point);
    uintmax_t pages = 2; // the few kilobytes of room
    for (const std::string& name : source.names)
        pages += (fs::file_size(source.dir + "/" + name) + 4095) / 4096;
    const std::string inner = "mount -t tmpfs -o size=" + std::to_string(pages * 4) + "k tmpfs " +
                              mount_point + " || exit 99; cp " + source.dir + "/* " + mount_point +
                              "/ && cd " + mount_point + " && " + quoted(lumo_binary()) +
                              " --headless --keys " + quoted(key.keys) + " PIC.GIF; cp -a " +
                              mount_point + " " + copy;
    const LumoRun run = run_lumo({"-c", unshare + " sh -c " + quoted(inner)}, scratch, "/bin/sh");
    if (run.exit_code == 99)
        GTEST_SKIP() << "mounting a tmpfs is refused here";
    ASSERT_TRUE(fs::exists(copy)) << run.out;
    for (size_t i = 0; i < key.targets.size(); ++i)
        EXPECT_TRUE(read_bytes(copy + "/" + key.targets[i]) == source.old_files[i])
            << key.targets[i] << " changed";
    EXPECT_EQ(names_in(copy), source.names);
}

INSTANTIATE_TEST_SUITE_P(Keys, SaveFaults, testing::ValuesIn(SAVE_KEYS),
                         [](const auto& info) { return std::string(info.param.name); });

// A name that is a link is asked about like any file and never written through: the saved file
// replaces the link itself. A read-only file is not replaced ("Can't open").
struct TargetCase {
    const char* name;
    const char* keys;
    const char* link_to; // PIC.PCX is a link to this name of the disk; null: a read-only file
    const char* saved;   // the name that is then a plain file holding the save, or null
};
const TargetCase TARGET_CASES[] = {
    {"link", "ZN{Enter}{Enter}", "ELSEWHERE.PCX", "PIC.PCX"},
    {"dangling_link", "ZN{Enter}{Enter}", "NOWHERE.PCX", "PIC.PCX"},
    {"dangling_link_other_name", "ZYOTHER{Enter}{Enter}", "NOWHERE.PCX", "OTHER.PCX"},
    {"read_only_file", "ZN{Enter}{Enter}", nullptr, nullptr},
};

class SaveTargets : public testing::TestWithParam<TargetCase> {};

TEST_P(SaveTargets, AreNeverWrittenThrough)
{
    const TargetCase& c = GetParam();
    const std::string dir = scratch_directory(std::string("save_targets_") + c.name);
    write_noise_picture(dir + "/PIC.GIF");
    const Bytes old = {'o', 'l', 'd'};
    const std::string target = dir + "/PIC.PCX";
    if (c.link_to) {
        if (std::string(c.link_to) == "ELSEWHERE.PCX")
            write_bytes(dir + "/ELSEWHERE.PCX", old);
        fs::create_symlink(c.link_to, target);
    } else {
        write_bytes(target, old);
        fs::permissions(target, fs::perms::owner_read | fs::perms::group_read);
    }
    const std::set<std::string> before = names_in(dir);
    EXPECT_EQ(run_lumo({"--headless", "--keys", c.keys, "PIC.GIF"}, dir).exit_code, 0);

    std::set<std::string> expected = before;
    if (c.saved) {
        expected.insert(c.saved);
        const fs::path saved = dir + "/" + c.saved;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(saved)));
        EXPECT_GT(fs::file_size(saved), 64000u);
    }
    EXPECT_EQ(names_in(dir), expected);
    if (!c.link_to) {
        EXPECT_TRUE(read_bytes(target) == old);
    } else if (std::string(c.saved) != "PIC.PCX") {
        EXPECT_TRUE(fs::is_symlink(target));
    }
    if (fs::exists(dir + "/ELSEWHERE.PCX")) {
        EXPECT_TRUE(read_bytes(dir + "/ELSEWHERE.PCX") == old);
    }
}
INSTANTIATE_TEST_SUITE_P(Names, SaveTargets, testing::ValuesIn(TARGET_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
