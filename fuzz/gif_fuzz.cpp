// libFuzzer target over the GIF reader and the LZW decoder: the first byte of an input picks
// the chip set, the screen mode, zoom and whether the picture goes to the screen or through
// far memory; the rest is the file that show_picture loads, GIF89a files too. An animation's
// first frames are drawn again at once in the next mode up, as after a key that stopped it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/mode_config.h"
#include "base/picture_state.h"
#include "base/run_state.h"
#include "display/palette_bank.h"
#include "loader/animation.h"
#include "loader/show_picture.h"
#include "platform/machine.h"
#include "tests/support/program_boot.h"

namespace {

constexpr const char* FUZZ_FILE = "FUZZ.GIF";
constexpr uint16_t FUZZ_FRAMES = 6;

struct FuzzMode {
    bool vga;
    uint8_t index;
};
constexpr FuzzMode MODES[] = {{true, 0}, {true, 2}, {true, 3}, {false, 1}, {false, 3}};
constexpr ChipSet CHIPS[] = {CHIP_TSENG, CHIP_PARADISE, CHIP_VIDEO7};

// A fresh VGA machine and program state, as the adapter test leaves them, in the mode chosen.
void boot(ChipSet chip, const FuzzMode& mode)
{
    MachineConfig config;
    config.chip = chip;
    config.banks = 0;
    boot_program(config);
    use_vga_modes = mode.vga;
    vga_index = mode.vga ? mode.index : 2;
    ega_index = mode.vga ? 1 : mode.index;
    lock_mode = true;
}

// The program's files are the host's, relative to the current directory: work in a fresh one.
void enter_scratch_directory()
{
    char dir[] = "/tmp/lumo-fuzz-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) {
        perror("lumo fuzz: scratch directory");
        abort();
    }
}

bool write_picture(const uint8_t* data, size_t size)
{
    FILE* file = fopen(FUZZ_FILE, "wb");
    if (!file)
        return false;
    bool ok = fwrite(data, 1, size, file) == size;
    return fclose(file) == 0 && ok;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    enter_scratch_directory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || !write_picture(data + 1, size - 1))
        return 0;
    uint8_t choice = data[0];
    const FuzzMode& mode = MODES[(choice & 0x07) % (sizeof MODES / sizeof MODES[0])];
    ChipSet chip = CHIPS[((choice >> 3) & 0x03) % (sizeof CHIPS / sizeof CHIPS[0])];
    bool zoom = choice & 0x20;
    bool through_memory = choice & 0x40;
    bool slides = choice & 0x80;

    boot(chip, mode);
    accept_gif89 = true;
    slides_active = slides;
    picture.zoom = zoom;
    if (through_memory) {
        if (show_picture(FUZZ_FILE, SHOW_TO_MEMORY) >= 0)
            show_picture(FUZZ_FILE, SHOW_FROM_MEMORY);
    } else {
        show_picture(FUZZ_FILE, SHOW_DIRECT);
        animation.held_frame = FUZZ_FRAMES;
        show_picture(FUZZ_FILE, SHOW_MODE_UP);
        forget_animation();
    }
    show_picture(FUZZ_FILE, SHOW_INFO);
    return 0;
}
