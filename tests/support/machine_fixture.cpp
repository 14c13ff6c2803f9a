#include "tests/support/machine_fixture.h"

#include <cstdio>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "display/palette_bank.h"
#include "loader/picture_state.h"
#include "writers/writer.h"

namespace {
// Taken before any test runs: the block is constant-initialised data.
const ModeStructures stored_block = mode_structures;
}  // namespace

void boot_machine(ChipSet chip, AdapterBios bios)
{
    mode_structures = stored_block;
    MachineConfig config;
    config.mode_block = &mode_structures;
    config.chip = chip;
    config.banks = mode_structures.banks;
    config.bios = bios;
    reset_machine(config);
    reset_picture_state();
    under_result_lines = UnderResultLines{};
    current_bank = 0;
    chip_set = chip;
    vga_present = bios == BIOS_VGA;
    use_vga_modes = vga_present;
    vga_index = 2;
    ega_index = vga_present ? 1 : 0;
    lock_mode = false;
    ega_spec_index = 2;
    if (vga_present) {
        mode_structures.vga_modes[0].width = 320;
        mode_structures.ega_modes[1].width = 640;
    }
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
