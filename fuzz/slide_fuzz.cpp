// libFuzzer target over the slide show driven by a command file. The input's first bytes set
// the scene, the rest is the command file:
//   byte 0: bits 0-3 the loads before a key is pressed, bit 4 the pictures are really loaded
//           (else a stand-in load answers with statuses from byte 2), bits 5-6 a small near
//           heap (none, 1 KB, 6 KB, 12 KB), so that the show's buffers are refused in turn;
//   byte 1: the length of dir_part, taken from the bytes after byte 2;
//   byte 2: the seed of the stand-in load's statuses.
// Virtual time jumps past the longest delay at every load, so a show costs no waiting.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/run_state.h"
#include "fuzz/fuzz_support.h"
#include "loader/show_picture.h"
#include "platform/host/clock.h"
#include "ui/slide_show.h"

namespace {

constexpr const char* COMMAND_FILE = "FUZZ.SLD";
constexpr size_t HEADER_SIZE = 3;
constexpr uint64_t PAST_LONGEST_DELAY_MS = 40000ull * 1000;
constexpr int16_t STAND_IN_STATUSES[] = {1, 320, 0, -1, -2, -3, -4, -5, -32767};
constexpr uint32_t NEAR_HEAPS[] = {DEFAULT_NEAR_HEAP_BYTES, 1024, 6144, 12288};

struct Scene {
    int loads_before_key = 0;
    bool real_loads = false;
    uint8_t status_seed = 0;
    int loads = 0;
};

Scene scene;

// A small picture the command file may name, and one that is not a GIF file.
void make_pictures()
{
    const uint8_t bars[] = {'G', 'I', 'F', '8', '7', 'a', 4,   0,    2,    0,    0x80, 0,
                            0,   0,   0,   0,   255, 255, 255, ',',  0,    0,    0,    0,
                            4,   0,   2,   0,   0,   2,   3,   0x84, 0x8F, 0x05, 0,    ';'};
    fuzz_support::write_host_file("A.GIF", bars, sizeof bars);
    fuzz_support::write_host_file("B.GIF", "not a picture", 13);
}

int16_t fuzz_show(const char* path, ShowKind kind)
{
    if (!memchr(path, 0, PICTURE_PATH_SIZE)) // the show builds every name in picture_path
        abort();
    int call = scene.loads++;
    // A key waits once the wanted number of loads has been made; before that the next key
    // lies a day ahead, and time jumps past any delay at each load.
    set_key_script(call + 1 >= scene.loads_before_key ? "x" : "{wait:86400}x");
    advance_virtual_ms(PAST_LONGEST_DELAY_MS);
    if (scene.real_loads)
        return show_picture(path, kind);
    if (kind == SHOW_FROM_MEMORY)
        return 0;
    constexpr int count = sizeof STAND_IN_STATUSES / sizeof STAND_IN_STATUSES[0];
    return STAND_IN_STATUSES[(scene.status_seed + call * 7) % count];
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::enter_scratch_directory();
    make_pictures();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < HEADER_SIZE)
        return 0;
    scene = Scene{};
    scene.loads_before_key = data[0] & 0x0F;
    scene.real_loads = data[0] & 0x10;
    scene.status_seed = data[2];
    uint32_t near_heap = NEAR_HEAPS[(data[0] >> 5) & 0x03];
    size_t dir_length = std::min<size_t>(data[1] % DIR_PART_SIZE, size - HEADER_SIZE);
    const uint8_t* commands = data + HEADER_SIZE + dir_length;
    size_t command_size = size - HEADER_SIZE - dir_length;
    fuzz_support::write_host_file(COMMAND_FILE, commands, command_size);

    if (!run_to_end([&] { fuzz_support::boot(CHIP_TSENG, DEFAULT_DOS_MEMORY_KB, near_heap); }))
        return 0;
    for (size_t i = 0; i < dir_length; i++)
        dir_part[i] = data[HEADER_SIZE + i] ? char(data[HEADER_SIZE + i]) : 'A';
    dir_part[dir_length] = '\0';
    set_key_script("{wait:86400}x");
    slides_active = true;
    run_to_end([&] { run_slide_file(COMMAND_FILE, fuzz_show); });
    if (!memchr(picture_path, 0, PICTURE_PATH_SIZE))
        abort();
    return 0;
}
