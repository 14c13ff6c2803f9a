// What the hostile-input targets share: a fresh machine per input, a scratch directory of their
// own, and a way back from the program's endings. The program ends through exit() (its DOS
// terminate call, the library exit, the Ctrl-C and critical-error handlers); the targets link
// with -Wl,--wrap=exit, so that an ending met while an input runs jumps back to the target
// instead of ending the fuzzer. The jump skips the destructors of the frames it leaves: the
// machine is booted afresh before every input, so no program state survives it.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/command_line.h"
#include "base/mode_config.h"
#include "base/picture_state.h"
#include "base/program_exit.h"
#include "display/palette_bank.h"
#include "loader/show_picture.h"
#include "platform/machine.h"
#include "tests/support/program_boot.h"

extern "C" [[noreturn]] void __real_exit(int code);

namespace fuzz_support {

inline jmp_buf input_end;
inline bool input_running = false;
inline int last_exit_code = -1;

// A fresh headless VGA machine, the adapter test and the program's handlers, as main starts.
inline void boot(ChipSet chip = CHIP_TSENG, uint32_t dos_memory_kb = DEFAULT_DOS_MEMORY_KB,
                 uint32_t near_heap_bytes = DEFAULT_NEAR_HEAP_BYTES)
{
    MachineConfig config;
    config.chip = chip;
    config.banks = 0;
    config.dos_memory_kb = dos_memory_kb;
    config.near_heap_bytes = near_heap_bytes;
    boot_program(config);
    install_handlers();
    check_adapter();
    slides_active = false;
    keep_screen = false;
}

// The fresh directory a target works in. A run in fork mode starts a process per job: each
// removes its directory when it ends, so that a long run leaves no crowd of them behind.
inline std::string scratch_directory;

inline void remove_scratch_directory()
{
    std::error_code ignored;
    std::filesystem::remove_all(scratch_directory, ignored);
}

// The program's files are the host's, relative to the current directory: work in a fresh
// directory, and send the program's standard output (help, listings, messages) to /dev/null.
inline std::string enter_scratch_directory()
{
    char dir[] = "/tmp/lumo-fuzz-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) {
        perror("lumo fuzz: scratch directory");
        abort();
    }
    scratch_directory = dir;
    atexit(remove_scratch_directory);
    int null_output = open("/dev/null", O_WRONLY);
    if (null_output < 0 || dup2(null_output, STDOUT_FILENO) < 0) {
        perror("lumo fuzz: /dev/null");
        abort();
    }
    close(null_output);
    return dir;
}

inline void write_host_file(const std::string& path, const void* data, size_t size)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (!file || fwrite(data, 1, size, file) != size || fclose(file) != 0) {
        perror(path.c_str());
        abort();
    }
}

} // namespace fuzz_support

// Runs body; an ending of the program inside it comes back here. True when body returned.
template <typename Body> bool run_to_end(Body body)
{
    if (setjmp(fuzz_support::input_end) != 0) {
        fuzz_support::input_running = false;
        return false;
    }
    fuzz_support::input_running = true;
    body();
    fuzz_support::input_running = false;
    return true;
}

// Each target is one translation unit, so this is defined once per target.
extern "C" [[noreturn]] void __wrap_exit(int code)
{
    if (fuzz_support::input_running) {
        fuzz_support::last_exit_code = code;
        longjmp(fuzz_support::input_end, 1);
    }
    __real_exit(code);
}
