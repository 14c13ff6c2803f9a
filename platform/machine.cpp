// Power-on of the emulated PC: the adapter, chip set and banks from the configuration block,
// and fresh DOS and BIOS state.
#include "platform/machine.h"

#include <cstdlib>
#include <deque>

#include "platform/cpu.h"
#include "platform/display_output.h"
#include "platform/dos_files.h"
#include "platform/dos_memory.h"
#include "platform/dos_names.h"
#include "platform/dos_vectors.h"
#include "platform/host/host.h"
#include "platform/near_heap.h"
#include "platform/runtime_library.h"

MachineConfig machine_config(const ModeStructures* mode_block)
{
    MachineConfig config;
    config.mode_block = mode_block;
    if (mode_block) {
        config.chip = chip_set_of(*mode_block);
        config.banks = mode_block->banks;
    }
    return config;
}

void reset_machine(const MachineConfig& config)
{
    reset_host();
    reset_adapter(config.chip, config.banks, config.bios);
    set_mode_block(config.mode_block);
    reset_dos_memory(config.dos_memory_kb);
    reset_near_heap(config.near_heap_bytes);
    reset_runtime_library();
    reset_dos_files();
    reset_dos_names();
    reset_vectors();
    reset_cpu();
}

bool parse_key_script(const std::string& script, std::string* error)
{
    std::deque<ScriptItem> items;
    return parse_script(script, items, error);
}

void set_key_script(const std::string& script)
{
    std::deque<ScriptItem> items;
    std::string error;
    if (!parse_script(script, items, &error)) {
        host_report("lumo: bad key script: " + error + "\n");
        std::abort();
    }
    host_set_script(items);
}
