// Booting the emulated PC. The program's main calls start_machine first (the run-time
// start-up); tests call reset_machine to get a fresh machine of a given configuration.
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

// Fresh adapter, BIOS state, DOS arenas, handles, vectors and key queue. Headless, virtual
// time, no key script unless one is set. Used by tests and by start_machine.
void reset_machine(const MachineConfig& config);

// Called first by the program's main. A --save command line runs the converter, which returns
// only in the child process of each picture, with that run's command line in argc and argv
// (platform/host/converter.h). Then it takes the host options ("--...") out of argv (argc is
// updated), prints errors or --help and exits with 64 or 0 as the options demand, rewrites
// host paths among the remaining arguments into their DOS form on drive C:, boots the machine
// as the configuration block describes it (chip set from its chip name: "PARADISE", "VIDEO7",
// anything else Tseng; display memory of its banks), and starts the front end: the window, the
// terminal (--terminal, or no display and no key script on a terminal) or headless. At the
// program's end (any exit path) the --shot screenshot is written, the window closed and the
// terminal restored.
void start_machine(int& argc, char**& argv, ModeStructures* mode_block);

// Test and host helpers.
void set_key_script(const std::string& script); // replaces the pending keys; aborts on syntax
bool parse_key_script(const std::string& script, std::string* error); // syntax check only
