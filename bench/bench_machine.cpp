/*
 * Boots the emulated PC for a benchmark and chooses the mode its picture is drawn in. The
 * configuration tables are edited after boot_program, so that the edits apply to the state the
 * boot leaves behind.
 */
#include "bench/bench_machine.h"

#include "base/mode_config.h"
#include "base/picture_state.h"
#include "display/palette_bank.h"
#include "platform/machine.h"
#include "tests/support/program_boot.h"

std::vector<BenchPicture> bench_pictures;
std::string bench_directory;

namespace {

constexpr int ENTRY_640_480_16 = 1;  // in ega_modes
constexpr int ENTRY_640_480_256 = 2; // in vga_modes
constexpr int ENTRY_800_600_256 = 3;
constexpr int ENTRY_1024_768_256 = 4;
constexpr uint16_t BANKS_OF_1_MB = 16;
const ModeEntry BOARD_1024_768_256 = {1, 1, 0x0038, 0, 0, 0, 1024, 768, 256};

} // namespace

void boot_bench_machine(BenchMode mode)
{
    MachineConfig config;
    config.chip = CHIP_VIDEO7;
    config.banks = BANKS_OF_1_MB;
    boot_program(config);
    mode_structures.vga_modes[ENTRY_1024_768_256] = BOARD_1024_768_256;
    mode_structures.banks = BANKS_OF_1_MB;
    // Only the 16-colour mode goes through ega_modes. The others take a vga_modes entry; vga_index
    // is still set for the 16-colour mode, where it falls to the 800 x 600 one.
    use_vga_modes = mode != MODE_640_480_16;
    ega_index = ENTRY_640_480_16;
    vga_index = mode == MODE_1024_768_256  ? ENTRY_1024_768_256
                : mode == MODE_640_480_256 ? ENTRY_640_480_256
                                           : ENTRY_800_600_256;
}

BenchMode mode_for(PictureId id)
{
    switch (id) {
    case PICTURE_PHOTO_16:
    case PICTURE_MAGICK_16: return MODE_640_480_16;
    case PICTURE_PHOTO_800:
    case PICTURE_INTERLACED:
    case PICTURE_MAGICK_800:
    case PICTURE_MAGICK_INTERLACED: return MODE_800_600_256;
    default: return MODE_1024_768_256;
    }
}
