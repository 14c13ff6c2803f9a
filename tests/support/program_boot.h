// A fresh machine and the program's state as it stands after the adapter test, before the
// command line is read. Shared by the tests, the benchmarks and the fuzz targets; needs no
// test framework.
#pragma once
#include "base/mode_config.h"
#include "platform/machine.h"

// The configuration block as stored in the program, taken before anything changes it.
extern const ModeStructures stored_mode_block;

// Puts the block back as stored and boots the machine of `config` on it (its mode_block is set
// here; banks 0 means the block's own); clears the picture state, a waiting far picture and the
// writers' kept screen; sets the selection state as the adapter test leaves it for config.bios,
// with config.chip as the chip set.
void boot_program(MachineConfig config);
