// The comparisons the targets are set on, measured in pairs: each round times lumo and the
// other side once each, every timed call just after an untimed one of its own kind, the order
// of the two sides changing from round to round; the ratio is taken within the round, so a
// change in the machine's load between rounds moves both sides alike. The counters give the
// median of the rounds' ratios and its spread. Before the rounds, every screen lumo decodes is
// compared with giflib's pixels, through the colour mapping the program made.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "base/picture_state.h"
#include "bench/bench_machine.h"
#include "loader/show_picture.h"
#include "tests/support/gif_builder.h"
#include "writers/gif_encoder.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int ROUNDS = 15;
const char* const SAVE_BASE = "PAIRED";

// A picture in a mode; the targets of ratio_table.py name them by index.
struct View {
    PictureId picture;
    BenchMode mode;
};
const View VIEWS[] = {
    {PICTURE_MAGICK_1024, MODE_1024_768_256},      {PICTURE_MAGICK_800, MODE_800_600_256},
    {PICTURE_MAGICK_16, MODE_640_480_16},          {PICTURE_MAGICK_16, MODE_640_480_256},
    {PICTURE_BANDS_1024, MODE_1024_768_256},       {PICTURE_NOISE_1024, MODE_1024_768_256},
    {PICTURE_MAGICK_INTERLACED, MODE_800_600_256}, {PICTURE_PHOTO_1024, MODE_1024_768_256},
    {PICTURE_PHOTO_800, MODE_800_600_256},         {PICTURE_PHOTO_16, MODE_640_480_16},
    {PICTURE_INTERLACED, MODE_800_600_256},        {PICTURE_BANDS_1024, MODE_1024_768_256},
};
constexpr int VIEW_COUNT = int(sizeof VIEWS / sizeof VIEWS[0]);

// One call of a side: its seconds, or a negative number when it failed.
using Call = std::function<double()>;

Call timing(std::function<bool()> call)
{
    return [call] {
        const Clock::time_point start = Clock::now();
        const bool ok = call();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return ok ? seconds : -1.0;
    };
}

// The second of two calls of the same kind; negative when either failed.
double after_untimed(const Call& call)
{
    return call() < 0 ? -1.0 : call();
}

// Runs the rounds: lumo's time is the iteration's, the ratios go into the counters.
void run_rounds(benchmark::State& state, const Call& lumo, const Call& other)
{
    std::vector<double> ratios, lumo_s, other_s;
    for (auto _ : state) {
        double l, o;
        if (ratios.size() % 2 == 0) {
            l = after_untimed(lumo);
            o = after_untimed(other);
        } else {
            o = after_untimed(other);
            l = after_untimed(lumo);
        }
        if (l < 0 || o < 0) {
            state.SkipWithError("a call failed");
            return;
        }
        state.SetIterationTime(l);
        ratios.push_back(l / o);
        lumo_s.push_back(l);
        other_s.push_back(o);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    state.counters["ratio"] = median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["lumo_ms"] = median(lumo_s) * 1e3;
    state.counters["other_ms"] = median(other_s) * 1e3;
}

struct MemoryInput {
    const Bytes* bytes;
    size_t at;
};

int read_from_memory(GifFileType* gif, GifByteType* to, int count)
{
    MemoryInput& in = *static_cast<MemoryInput*>(gif->UserData);
    const size_t n = std::min(size_t(count), in.bytes->size() - in.at);
    memcpy(to, in.bytes->data() + in.at, n);
    in.at += n;
    return int(n);
}

bool giflib_slurp(const BenchPicture& p)
{
    MemoryInput in{&p.gif, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&in, read_from_memory, &error);
    bool ok = gif && DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1;
    if (ok)
        benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits);
    if (gif)
        DGifCloseFile(gif, &error);
    return ok;
}

// The screen's top left, as wide and tall as the picture or the mode, holds giflib's pixels
// through the program's colour mapping.
bool screen_is_giflibs(const BenchPicture& p)
{
    const int width = std::min<int>(p.width, picture.fit_width);
    const int height = std::min<int>(p.height, picture.fit_height);
    const std::vector<uint8_t> shown = screen_indexes(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (shown[size_t(y) * width + x] !=
                picture.pixel_map[p.pixels[size_t(y) * p.width + x]])
                return false;
    return true;
}

bool ready(benchmark::State& state, const BenchPicture& p)
{
    if (p.gif.empty()) {
        state.SkipWithError("the picture could not be made (is ImageMagick installed?)");
        return false;
    }
    state.SetLabel(p.file_name);
    return true;
}

// SHOW_DIRECT against giflib's DGifSlurp on the same bytes (from memory).
void paired_show(benchmark::State& state)
{
    const View& view = VIEWS[state.range(0)];
    const BenchPicture& p = bench_pictures.at(size_t(view.picture));
    if (!ready(state, p))
        return;
    boot_bench_machine(view.mode);
    if (show_picture(p.file_name, SHOW_DIRECT) <= 0 || !screen_is_giflibs(p)) {
        state.SkipWithError("SHOW_DIRECT left another screen than giflib's pixels");
        return;
    }
    run_rounds(state, timing([&] { return show_picture(p.file_name, SHOW_DIRECT) > 0; }),
               timing([&] { return giflib_slurp(p); }));
}

// SHOW_TO_MEMORY (the far picture then released untimed) against SHOW_DIRECT.
void paired_to_memory(benchmark::State& state)
{
    const View& view = VIEWS[state.range(0)];
    const BenchPicture& p = bench_pictures.at(size_t(view.picture));
    if (!ready(state, p))
        return;
    boot_bench_machine(view.mode);
    if (show_picture(p.file_name, SHOW_TO_MEMORY) <= 0 || show_picture("", SHOW_FROM_MEMORY) != 0 ||
        !screen_is_giflibs(p)) {
        state.SkipWithError("SHOW_TO_MEMORY left another picture than giflib's pixels");
        return;
    }
    const Call decode = timing([&] { return show_picture(p.file_name, SHOW_TO_MEMORY) > 0; });
    run_rounds(
        state,
        [&] {
            const double seconds = decode();
            return show_picture("", SHOW_FROM_MEMORY) == 0 ? seconds : -1.0;
        },
        timing([&] { return show_picture(p.file_name, SHOW_DIRECT) > 0; }));
}

uintmax_t remove_saved_file()
{
    const std::filesystem::path path = std::filesystem::path(bench_directory) / "PAIRED.GIF";
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    std::filesystem::remove(path, error);
    return error ? 0 : size;
}

int write_to_memory(GifFileType* gif, const GifByteType* from, int count)
{
    Bytes& out = *static_cast<Bytes*>(gif->UserData);
    out.insert(out.end(), from, from + count);
    return count;
}

bool giflib_put_lines(const BenchPicture& p, Bytes& out)
{
    GifColorType colours[256];
    for (int i = 0; i < p.colours; ++i)
        colours[i] = {p.palette[3 * i], p.palette[3 * i + 1], p.palette[3 * i + 2]};
    out.clear();
    int error = 0;
    GifFileType* gif = EGifOpen(&out, write_to_memory, &error);
    ColorMapObject* map = GifMakeMapObject(p.colours, colours);
    bool ok =
        gif && map &&
        EGifPutScreenDesc(gif, p.width, p.height, p.colours == 256 ? 8 : 4, 0, map) == GIF_OK &&
        EGifPutImageDesc(gif, 0, 0, p.width, p.height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < p.height; ++y)
        ok = EGifPutLine(gif, const_cast<GifPixelType*>(&p.pixels[size_t(y) * p.width]), p.width) ==
             GIF_OK;
    GifFreeMapObject(map);
    return gif && EGifCloseFile(gif, &error) == GIF_OK && ok;
}

// lumo's GIF save of the screen against giflib's EGifPutLine encoding the same pixels into
// memory. Each save gets the picture shown afresh (its result line lies over it), untimed.
void paired_save_gif(benchmark::State& state)
{
    const View& view = VIEWS[state.range(0)];
    const BenchPicture& p = bench_pictures.at(size_t(view.picture));
    if (!ready(state, p))
        return;
    boot_bench_machine(view.mode);
    remove_saved_file();
    uintmax_t lumo_bytes = 0;
    Bytes giflib_bytes;
    const Call save = timing([&] { return save_gif(SAVE_BASE, false) >= 0; });
    run_rounds(
        state,
        [&] {
            if (show_picture(p.file_name, SHOW_DIRECT) <= 0)
                return -1.0;
            const double seconds = save();
            lumo_bytes = remove_saved_file();
            return lumo_bytes != 0 ? seconds : -1.0;
        },
        timing([&] { return giflib_put_lines(p, giflib_bytes); }));
    state.counters["lumo_bytes"] = double(lumo_bytes);
    state.counters["giflib_bytes"] = double(giflib_bytes.size());
}

void every_view(benchmark::internal::Benchmark* b)
{
    for (int v = 0; v < VIEW_COUNT; ++v)
        b->Arg(v);
}

} // namespace

BENCHMARK(paired_show)
    ->Apply(every_view)
    ->Iterations(ROUNDS)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(paired_to_memory)
    ->Arg(0)
    ->Arg(4)
    ->Arg(5)
    ->Arg(3)
    ->Iterations(ROUNDS)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(paired_save_gif)
    ->Arg(1)
    ->Arg(8)
    ->Iterations(ROUNDS)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
