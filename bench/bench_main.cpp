// The benchmark program: makes the six pictures, writes them into a directory of their own
// (on /dev/shm when it exists, so that lumo's file reads cost no disk), runs there, and removes
// the directory at the end. "--write-pictures=DIR" only writes the pictures into DIR, for the
// whole-process comparisons.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/bench_machine.h"

namespace {

const char WRITE_PICTURES_OPTION[] = "--write-pictures=";

std::string make_bench_directory()
{
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? "/dev/shm"
                                           : std::filesystem::temp_directory_path();
    const std::filesystem::path dir = base / ("lumo-bench-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && strncmp(argv[1], WRITE_PICTURES_OPTION, strlen(WRITE_PICTURES_OPTION)) == 0) {
        const std::string dir = argv[1] + strlen(WRITE_PICTURES_OPTION);
        std::filesystem::create_directories(dir);
        if (!write_pictures(dir, bench_pictures)) {
            fprintf(stderr, "cannot write the pictures into %s\n", dir.c_str());
            return 1;
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench_directory = make_bench_directory();
    if (!write_pictures(bench_directory, bench_pictures)) {
        fprintf(stderr, "cannot write the pictures into %s\n", bench_directory.c_str());
        return 1;
    }
    // DOS's current directory is the host's: the pictures are opened by their 8.3 names.
    std::filesystem::current_path(bench_directory);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::current_path("/");
    std::filesystem::remove_all(bench_directory);
    return 0;
}
