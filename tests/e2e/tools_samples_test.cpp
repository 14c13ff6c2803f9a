// The sample pictures in samples/ are what tools/make_samples draws, byte for byte, so the
// encoder they share with the tests and the files the tests and the README use cannot drift
// apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/app_run.h"
#include "tests/support/machine_fixture.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> file_names(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Samples, TheSampleMakerWritesExactlyTheFilesOfSamples)
{
    const std::string made = scratch_directory("samples");
    const fs::path kept = fs::path(LUMO_SOURCE_DIR) / "samples";
    LumoRun run = run_lumo({made}, "", std::string(LUMO_BINARY_DIR) + "/make_samples");
    ASSERT_EQ(run.exit_code, 0);
    ASSERT_EQ(file_names(made), file_names(kept));
    for (const std::string& name : file_names(kept)) {
        SCOPED_TRACE(name);
        const std::string file = read_file((kept / name).string());
        EXPECT_FALSE(file.empty());
        EXPECT_TRUE(read_file((fs::path(made) / name).string()) == file);
    }
}

} // namespace
