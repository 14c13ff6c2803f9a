// Booting the emulated PC. start_machine (startup.h) boots it for the program's run; tests
// call reset_machine to get a fresh machine of a given configuration.
#pragma once
#include <cstdint>
#include <string>

#include "platform/mode_block.h"
#include "platform/pc.h"

enum AdapterBios : uint8_t { BIOS_VGA = 0, BIOS_EGA = 1, BIOS_NONE = 2 };

constexpr uint32_t DEFAULT_DOS_MEMORY_KB = 960;
constexpr uint32_t DEFAULT_NEAR_HEAP_BYTES = 57344;

struct MachineConfig {
    // The program's display configuration block (408 bytes: board and chip names, banks, two
    // tables of mode entries). The video BIOS reads its mode entries at every mode set, so
    // that any register set an entry names selects a mode of that entry's size and colours.
    const ModeStructures* mode_block = nullptr;
    ChipSet chip = CHIP_TSENG;
    uint16_t banks = 8; // 64 KB banks of display memory
    AdapterBios bios = BIOS_VGA;
    uint32_t dos_memory_kb = DEFAULT_DOS_MEMORY_KB;
    uint32_t near_heap_bytes = DEFAULT_NEAR_HEAP_BYTES;
};

// The machine the program's configuration block describes: its mode entries, the chip set of
// its chip name (chip_set_of) and display memory of its banks; the rest as MachineConfig's
// defaults. A null block gives the defaults.
MachineConfig machine_config(const ModeStructures* mode_block);

// Fresh adapter, BIOS state, DOS arenas, handles, vectors and key queue. Headless, virtual
// time, no key script unless one is set. Used by tests and by start_machine.
void reset_machine(const MachineConfig& config);

// Test and host helpers.
void set_key_script(const std::string& script); // replaces the pending keys; aborts on syntax
bool parse_key_script(const std::string& script, std::string* error); // syntax check only
