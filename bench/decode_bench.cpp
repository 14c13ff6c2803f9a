// Decoding the benchmark pictures: lumo's show_picture straight into emulated display memory,
// into far memory and back out of it, beside giflib's DGifSlurp and stb_image on the same
// bytes. lumo reads its file through the emulated DOS from the benchmark directory (a memory
// file system where there is one); giflib and stb_image read the bytes from memory.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <stb/stb_image.h>

#include <chrono>
#include <cstring>

#include "base/picture_state.h"
#include "bench/bench_machine.h"
#include "loader/show_picture.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

const BenchPicture& picture_of(const benchmark::State& state)
{
    return bench_pictures.at(size_t(state.range(0)));
}

void name_picture(benchmark::State& state, const BenchPicture& p)
{
    state.SetLabel(p.file_name);
    state.SetBytesProcessed(int64_t(state.iterations()) * p.width * p.height);
}

// The width lumo draws: the picture's, clipped to the screen of its mode.
int16_t expected_width(const BenchPicture& p)
{
    return int16_t(p.width < uint16_t(picture.fit_width) ? p.width : picture.fit_width);
}

void lumo_show_direct(benchmark::State& state)
{
    const BenchPicture& p = picture_of(state);
    boot_bench_machine(mode_for(PictureId(state.range(0))));
    for (auto _ : state) {
        const int16_t drawn = show_picture(p.file_name, SHOW_DIRECT);
        if (drawn != expected_width(p)) {
            state.SkipWithError("show_picture SHOW_DIRECT did not draw the picture");
            break;
        }
    }
    name_picture(state, p);
}

// Each decode into far memory is timed alone; the SHOW_FROM_MEMORY that releases the buffer
// is not.
void lumo_show_to_memory(benchmark::State& state)
{
    const BenchPicture& p = picture_of(state);
    boot_bench_machine(mode_for(PictureId(state.range(0))));
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const int16_t drawn = show_picture(p.file_name, SHOW_TO_MEMORY);
        state.SetIterationTime(seconds_since(start));
        if (drawn != expected_width(p) || show_picture("", SHOW_FROM_MEMORY) != 0) {
            state.SkipWithError("show_picture SHOW_TO_MEMORY did not decode the picture");
            break;
        }
    }
    name_picture(state, p);
}

// Each SHOW_FROM_MEMORY (mode set, palette, block copy, release) is timed alone; the decode
// into far memory before it is not.
void lumo_show_from_memory(benchmark::State& state)
{
    const BenchPicture& p = picture_of(state);
    boot_bench_machine(mode_for(PictureId(state.range(0))));
    for (auto _ : state) {
        if (show_picture(p.file_name, SHOW_TO_MEMORY) != expected_width(p)) {
            state.SkipWithError("show_picture SHOW_TO_MEMORY did not decode the picture");
            break;
        }
        const Clock::time_point start = Clock::now();
        const int16_t shown = show_picture("", SHOW_FROM_MEMORY);
        state.SetIterationTime(seconds_since(start));
        if (shown != 0) {
            state.SkipWithError("show_picture SHOW_FROM_MEMORY failed");
            break;
        }
    }
    name_picture(state, p);
}

struct MemoryInput {
    const Bytes* bytes;
    size_t at;
};

int read_from_memory(GifFileType* gif, GifByteType* to, int count)
{
    MemoryInput& in = *static_cast<MemoryInput*>(gif->UserData);
    const size_t left = in.bytes->size() - in.at;
    const size_t n = size_t(count) < left ? size_t(count) : left;
    memcpy(to, in.bytes->data() + in.at, n);
    in.at += n;
    return int(n);
}

// The project's encoder is checked once against giflib: the pixels must come back as drawn.
bool giflib_reads_back(const BenchPicture& p)
{
    MemoryInput in{&p.gif, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&in, read_from_memory, &error);
    if (!gif)
        return false;
    const bool same = DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1 &&
                      memcmp(gif->SavedImages[0].RasterBits, p.pixels.data(), p.pixels.size()) == 0;
    DGifCloseFile(gif, &error);
    return same;
}

void giflib_slurp(benchmark::State& state)
{
    const BenchPicture& p = picture_of(state);
    if (!giflib_reads_back(p)) {
        state.SkipWithError("giflib reads other pixels than the picture's");
        return;
    }
    for (auto _ : state) {
        MemoryInput in{&p.gif, 0};
        int error = 0;
        GifFileType* gif = DGifOpen(&in, read_from_memory, &error);
        if (!gif || DGifSlurp(gif) != GIF_OK || gif->ImageCount != 1) {
            state.SkipWithError("giflib could not decode the picture");
            if (gif)
                DGifCloseFile(gif, &error);
            break;
        }
        benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits);
        DGifCloseFile(gif, &error);
    }
    name_picture(state, p);
}

// stb_image always expands the indexes to RGB: that is part of its time.
void stb_load(benchmark::State& state)
{
    const BenchPicture& p = picture_of(state);
    for (auto _ : state) {
        int width = 0, height = 0, components = 0;
        stbi_uc* rgb =
            stbi_load_from_memory(p.gif.data(), int(p.gif.size()), &width, &height, &components, 0);
        if (!rgb || width != p.width || height != p.height) {
            state.SkipWithError("stb_image could not decode the picture");
            stbi_image_free(rgb);
            break;
        }
        benchmark::DoNotOptimize(rgb);
        stbi_image_free(rgb);
    }
    name_picture(state, p);
}

void every_picture(benchmark::internal::Benchmark* b)
{
    for (int id = 0; id < PICTURE_COUNT; ++id)
        b->Arg(id);
}

void the_256_colour_pictures(benchmark::internal::Benchmark* b)
{
    for (int id = 0; id < PICTURE_COUNT; ++id)
        if (id != PICTURE_PHOTO_16)
            b->Arg(id);
}

} // namespace

BENCHMARK(lumo_show_direct)->Apply(every_picture)->Unit(benchmark::kMillisecond);
BENCHMARK(lumo_show_to_memory)
    ->Apply(the_256_colour_pictures)
    ->Arg(PICTURE_PHOTO_16)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(lumo_show_from_memory)
    ->Arg(PICTURE_PHOTO_800)
    ->Arg(PICTURE_PHOTO_16)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(giflib_slurp)->Apply(every_picture)->Unit(benchmark::kMillisecond);
BENCHMARK(stb_load)->Apply(every_picture)->Unit(benchmark::kMillisecond);
