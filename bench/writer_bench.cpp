// Saving the screen: lumo's writers on the 800 x 600 x 256 picture (and the 640 x 480 x 16
// one), beside giflib's EGifPutLine encoding the same pixels into memory. Each save is timed
// alone; removing the file it wrote, so that the next save asks no question, is not.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>

#include "bench/bench_machine.h"
#include "loader/show_picture.h"
#include "platform/machine.h"
#include "writers/colorix.h"
#include "writers/gif_encoder.h"
#include "writers/halo.h"
#include "writers/ilbm.h"
#include "writers/pc_paint.h"
#include "writers/pcx.h"
#include "writers/targa.h"
#include "writers/writer.h"

namespace {

using Clock = std::chrono::steady_clock;
const char* const SAVE_BASE = "SAVED";

// The saves measured. On a 16-colour screen the PC Paint/Pictor and ColoRix writers ask a
// question; `answer` is the key given, and the cases that answer yes exist for 16 colours only.
struct WriterCase {
    const char* name;
    int16_t (*save)(const char* base_name);
    const char* answer; // the key script for the question, or null
    bool only_16_colours;
};

int16_t save_plain_gif(const char* base_name)
{
    return save_gif(base_name, false);
}

int16_t save_interlaced_gif(const char* base_name)
{
    return save_gif(base_name, true);
}

const WriterCase WRITER_CASES[] = {
    {"gif", save_plain_gif, nullptr, false},
    {"gif_interlaced", save_interlaced_gif, nullptr, false},
    {"pcx", save_pcx, nullptr, false},
    {"ilbm", save_ilbm, nullptr, false},
    {"targa", save_targa, nullptr, false},
    {"dr_halo", save_dr_halo, nullptr, false},
    {"pc_paint", save_pictor, "N", false}, // an 8-bit PIC on 256-colour screens
    {"pictor_planes", save_pictor, "Y", true},
    {"colorix", save_colorix, "N", false},
    {"ega_paint", save_colorix, "Y", true},
};
constexpr int WRITER_COUNT = int(sizeof WRITER_CASES / sizeof WRITER_CASES[0]);

// Every file a save wrote (SAVED.GIF, SAVED.CUT and SAVED.PAL, ...), in any case, is removed;
// the result is their total size.
uintmax_t remove_saved_files()
{
    const std::string prefix = std::string(SAVE_BASE) + ".";
    uintmax_t size = 0;
    for (const auto& entry : std::filesystem::directory_iterator(bench_directory)) {
        std::string name = entry.path().filename().string();
        for (char& c : name)
            c = char(toupper(static_cast<unsigned char>(c)));
        if (name.compare(0, prefix.size(), prefix) == 0) {
            size += entry.file_size();
            std::filesystem::remove(entry.path());
        }
    }
    return size;
}

// state.range(0): the writer; state.range(1): the picture on the screen.
void lumo_save(benchmark::State& state)
{
    const WriterCase& writer = WRITER_CASES[state.range(0)];
    const PictureId id = PictureId(state.range(1));
    const BenchPicture& p = bench_pictures.at(size_t(id));
    boot_bench_machine(mode_for(id));
    remove_saved_files();
    uintmax_t written = 0;
    for (auto _ : state) {
        // A save leaves its result line over the picture: each save gets the picture afresh.
        if (show_picture(p.file_name, SHOW_DIRECT) <= 0) {
            state.SkipWithError("the picture could not be shown");
            break;
        }
        // A headless machine with no key left takes the Ctrl-C path: the question gets its key.
        if (writer.answer)
            set_key_script(writer.answer);
        const Clock::time_point start = Clock::now();
        const int16_t status = writer.save(SAVE_BASE);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        written = remove_saved_files();
        if (status < 0 || written == 0) {
            state.SkipWithError("the save failed");
            break;
        }
    }
    state.counters["file_bytes"] = double(written);
    state.SetLabel(std::string(writer.name) + " " + p.file_name);
}

// The pause after the packing notice on its own, with the headless clock of the benchmarks.
void lumo_writer_pause(benchmark::State& state)
{
    boot_bench_machine(MODE_800_600_256);
    for (auto _ : state)
        writer_pause();
}

int write_to_memory(GifFileType* gif, const GifByteType* from, int count)
{
    Bytes& out = *static_cast<Bytes*>(gif->UserData);
    out.insert(out.end(), from, from + count);
    return count;
}

void giflib_put_line(benchmark::State& state)
{
    const BenchPicture& p = bench_pictures.at(size_t(state.range(0)));
    GifColorType colours[256];
    for (int i = 0; i < p.colours; ++i)
        colours[i] = {p.palette[3 * i], p.palette[3 * i + 1], p.palette[3 * i + 2]};
    const int bits = p.colours == 256 ? 8 : 4;
    Bytes out;
    for (auto _ : state) {
        out.clear();
        int error = 0;
        GifFileType* gif = EGifOpen(&out, write_to_memory, &error);
        ColorMapObject* map = GifMakeMapObject(p.colours, colours);
        bool ok = gif && map && EGifPutScreenDesc(gif, p.width, p.height, bits, 0, map) == GIF_OK &&
                  EGifPutImageDesc(gif, 0, 0, p.width, p.height, false, nullptr) == GIF_OK;
        for (int y = 0; ok && y < p.height; ++y)
            ok = EGifPutLine(gif, const_cast<GifPixelType*>(&p.pixels[size_t(y) * p.width]),
                             p.width) == GIF_OK;
        GifFreeMapObject(map);
        if (!gif || EGifCloseFile(gif, &error) != GIF_OK || !ok) {
            state.SkipWithError("giflib could not encode the picture");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(p.file_name);
}

void every_writer(benchmark::internal::Benchmark* b)
{
    for (int picture_id : {PICTURE_PHOTO_800, PICTURE_PHOTO_16})
        for (int writer = 0; writer < WRITER_COUNT; ++writer)
            if (!WRITER_CASES[writer].only_16_colours || picture_id == PICTURE_PHOTO_16)
                b->Args({writer, picture_id});
}

} // namespace

BENCHMARK(lumo_save)->Apply(every_writer)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(lumo_writer_pause)->Unit(benchmark::kMicrosecond);
BENCHMARK(giflib_put_line)
    ->Arg(PICTURE_PHOTO_800)
    ->Arg(PICTURE_PHOTO_16)
    ->Unit(benchmark::kMillisecond);
