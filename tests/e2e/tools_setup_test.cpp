// The README's first command sets up what building and running lumo need and nothing more: the
// tests' heavy tools (Emscripten, Chromium, the X server, the linters) come with `--test` only.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/app_run.h"

namespace {

// Runs the script through /bin/sh from the source directory, so its relative path resolves, and
// takes each line of its output as one package name. The options go into the command unquoted, so
// an empty string adds no argument.
std::set<std::string> listed_packages(const std::string& options)
{
    LumoRun run = run_lumo({"-c", "exec tools/install-deps.sh --list " + options},
                           LUMO_SOURCE_DIR, "/bin/sh");
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_EQ(run.exit_code, 0) << options;
    std::set<std::string> packages;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
        packages.insert(line);
    return packages;
}

const char* const TEST_ONLY_PACKAGES[] = {
    "emscripten", "node-acorn", "chromium",  "xvfb",      "openbox",  "xdotool",
    "tmux",       "libgtest-dev", "libbenchmark-dev", "clang", "imagemagick", "giflib-tools",
    "hyperfine",  "lintian",    "appstream", "desktop-file-utils",
};

TEST(Setup, TheFirstCommandInstallsNoneOfWhatOnlyTheTestsNeed)
{
    std::set<std::string> run = listed_packages("");
    std::set<std::string> test = listed_packages("--test");
    for (const char* needed : {"cmake", "g++", "libsdl2-dev", "libpng-dev", "console-setup-linux"})
        EXPECT_EQ(run.count(needed), 1u) << needed;
    for (const char* package : TEST_ONLY_PACKAGES) {
        SCOPED_TRACE(package);
        EXPECT_EQ(run.count(package), 0u);
        // Keeps the check above from passing merely because a name is misspelt or gone from the
        // script.
        EXPECT_EQ(test.count(package), 1u);
    }
    // std::includes needs both ranges sorted, which std::set guarantees; the larger set comes
    // first.
    EXPECT_TRUE(std::includes(test.begin(), test.end(), run.begin(), run.end()));
}

TEST(Setup, TheReadmesFirstCommandIsTheSetUpForUse)
{
    std::string readme = read_file(std::string(LUMO_SOURCE_DIR) + "/README.md");
    size_t first = readme.find("tools/install-deps.sh");
    // Stops here because substr throws when its start is npos.
    ASSERT_NE(first, std::string::npos);
    // With no newline after the match, the huge count is cut to the end of the text.
    std::string line = readme.substr(first, readme.find('\n', first) - first);
    EXPECT_EQ(line.find("--test"), std::string::npos) << line;
    EXPECT_NE(readme.find("tools/install-deps.sh --test"), std::string::npos);
}

} // namespace
