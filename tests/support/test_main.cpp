// The tests' main: gtest's, with every test case working in a fresh scratch directory of its
// own, so that a file a test or the program it runs writes "where it stands" lands there and
// never in the build tree, the clone or wherever ctest was started.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/machine_fixture.h"

namespace {

class ScratchWorkingDirectory : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override
    {
        const std::string dir = scratch_directory("cwd");
        if (chdir(dir.c_str()) != 0) {
            std::perror(dir.c_str());
            std::abort();
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new ScratchWorkingDirectory);
    return RUN_ALL_TESTS();
}
