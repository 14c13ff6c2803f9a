#include "tests/support/machine_fixture.h"

#include <cstdio>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "tests/support/program_boot.h"

void boot_machine(ChipSet chip, AdapterBios bios)
{
    MachineConfig config;
    config.chip = chip;
    config.bios = bios;
    config.banks = 0;
    boot_program(config);
}

std::string scratch_directory(const std::string& name)
{
    // CTest runs test cases side by side, and the DOS buffers hold short paths only: each case
    // of each build tree gets its own short directory under /tmp.
    std::string test_case = LUMO_BINARY_DIR;
    if (const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info())
        test_case += std::string("/") + info->test_suite_name() + "." + info->name();
    char tag[20];
    snprintf(tag, sizeof tag, "%08zx", std::hash<std::string>{}(test_case) & 0xFFFFFFFFu);
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "lumo" / tag / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}
