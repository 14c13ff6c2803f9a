// libFuzzer target that holds the program's LZW decoder to the plain one of
// tests/support/reference_lzw.h. The input's first four bytes set the picture:
//   byte 0: bits 0-1 the output (320 x 200 x 256, banked 640 x 480 x 256, the planes of
//           640 x 480 x 16, far memory), bit 2 interlaced, bits 4-7 the code size, 2 plus the
//           value modulo 9 (so 10, outside the sizes a decoder takes, comes up too);
//   bytes 1-2: the image's width, 0 to 2047; byte 3: its height, 0 to 255.
// The rest is the image's data after the code size byte, sub-blocks as they stand. A result
// or a pixel that differs from the reference's aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "tests/support/decoder_check.h"

namespace {

constexpr size_t HEADER_SIZE = 4;
constexpr uint16_t WIDTH_MASK = 0x7FF;

struct FuzzOutput {
    bool vga;
    uint8_t index;
    bool through_memory;
};
constexpr FuzzOutput OUTPUTS[] = {
    {true, 0, false}, {true, 2, false}, {false, 1, false}, {true, 0, true}};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::enter_scratch_directory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < HEADER_SIZE)
        return 0;
    const FuzzOutput& output = OUTPUTS[data[0] & 0x03];
    DecodeInput input;
    input.interlaced = data[0] & 0x04;
    input.code_size = uint8_t(2 + (data[0] >> 4) % 9);
    input.width = uint16_t((data[1] | data[2] << 8) & WIDTH_MASK);
    input.height = data[3];
    input.data.assign(data + HEADER_SIZE, data + size);

    fuzz_support::boot();
    use_vga_modes = output.vga;
    vga_index = output.vga ? output.index : 2;
    ega_index = output.vga ? 1 : output.index;
    lock_mode = true;
    std::string difference = compare_with_reference(
        input, fuzz_support::scratch_directory + "/STREAM.GIF", output.through_memory);
    if (!difference.empty()) {
        fprintf(stderr, "lzw_fuzz: the decoder and the reference differ: %s\n", difference.c_str());
        abort();
    }
    return 0;
}
