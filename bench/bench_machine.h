// The emulated PC as the benchmarks boot it, and the pictures they share.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bench/pictures.h"

// Screen modes the benchmarks show their pictures in: the stored configuration block's own,
// plus a 1024 x 768 x 256 entry on a 1 MB Video7 board, whose bank register reaches all 16
// banks, so that the largest pictures are drawn whole.
enum BenchMode : int {
    MODE_640_480_16,
    MODE_640_480_256,
    MODE_800_600_256,
    MODE_1024_768_256,
};

// A fresh machine (headless, virtual clock, no keys) with the configuration block, the picture
// state and the selection state as the adapter test on a VGA leaves them, and `mode` selected.
void boot_bench_machine(BenchMode mode);

// The pictures, made once by main before any benchmark runs, and the directory (on a
// memory file system where there is one) that holds their files and is the current directory.
extern std::vector<BenchPicture> bench_pictures;
extern std::string bench_directory;

// The mode a picture is benchmarked in.
BenchMode mode_for(PictureId id);
