/*
 * Rebuilds the program's starting state in a fixed order: the mode block goes back to its stored
 * copy, the emulated machine boots on that block, and then the picture and selection globals are
 * reset to suit the configured BIOS.
 */
#include "tests/support/program_boot.h"

#include "base/picture_state.h"
#include "base/run_state.h"
#include "display/palette_bank.h"
#include "loader/show_picture.h"
#include "writers/writer.h"

// Constant-initialised data, so this copy is taken before any dynamic initialiser runs.
const ModeStructures stored_mode_block = mode_structures;

void boot_program(MachineConfig config)
{
    mode_structures = stored_mode_block;
    config.mode_block = &mode_structures;
    // The block is already restored here, so a zero takes the stored bank count.
    if (config.banks == 0)
        config.banks = mode_structures.banks;
    reset_machine(config);
    reset_picture_state();
    under_result_lines = UnderResultLines{};
    far_picture_held = false;
    accept_gif89 = false;
    init_mode_selection();
    chip_set = config.chip;
    vga_present = config.bios == BIOS_VGA;
    use_vga_modes = vga_present;
    ega_index = vga_present ? 1 : 0;
    if (vga_present) {
        // With another BIOS both widths stay as stored.
        mode_structures.vga_modes[0].width = 320;
        mode_structures.ega_modes[1].width = 640;
    }
}
