// A fresh machine and fresh program state for a test.
#pragma once
#include <string>

#include "base/mode_config.h"
#include "platform/machine.h"

// Resets the emulated PC (headless, no keys), puts the configuration block back as stored,
// resets the picture state and the selection state as the adapter test on a VGA leaves it.
void boot_machine(ChipSet chip = CHIP_TSENG, AdapterBios bios = BIOS_VGA);

// A scratch directory of the running test case, short enough for DOS paths, emptied.
std::string scratch_directory(const std::string& name);
