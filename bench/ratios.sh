#!/bin/sh
# Runs the speed and memory comparisons and prints the table of targets with PASS or MISS.
#   bench/ratios.sh BUILD_DIR [extra lumo_bench options, e.g. --benchmark_filter=show]
# BUILD_DIR is a Release build configured with -DLUMO_BENCH=ON. Results go to BUILD_DIR/bench-results.
set -eu

build=${1:?usage: bench/ratios.sh BUILD_DIR [lumo_bench options]}
shift
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
results="$build/bench-results"
mkdir -p "$results"

for tool in "$build/lumo" "$build/lumo_bench" "$build/giflib_decode"; do
    [ -x "$tool" ] || { echo "missing $tool: build with -DLUMO_BENCH=ON first" >&2; exit 1; }
done

# 1. The benchmarks of one run, medians of seven repetitions. The repetitions of all the
#    benchmarks are run in a random interleaving, so that a change in the machine's load during
#    the run shifts both sides of a ratio alike. Later options (say --benchmark_min_time=0.5)
#    override these.
"$build/lumo_bench" --benchmark_repetitions=7 --benchmark_report_aggregates_only=true \
    --benchmark_enable_random_interleaving=true --benchmark_min_time=0.2 \
    --benchmark_out="$results/bench.json" --benchmark_out_format=json "$@"

# 2. The whole process on the 1024 x 768 picture, lumo against giflib's gif2rgb.
pictures=$(mktemp -d "${TMPDIR:-/tmp}/lumo-pictures.XXXXXX")
trap 'rm -rf "$pictures"' EXIT
"$build/lumo_bench" --write-pictures="$pictures"
cd "$pictures"
hyperfine -N --warmup 3 --runs 30 --export-json "$results/process.json" \
    "$build/lumo --headless --keys {Enter} PHOTO1K.GIF" \
    "gif2rgb -1 -o /dev/null PHOTO1K.GIF" >/dev/null

# 3. Peak memory: lumo showing and saving the picture (as GIF, under a new name, since the
#    picture's own name is taken) against a program that only decodes it with giflib.
max_rss() {
    /usr/bin/time -f %M -o "$results/rss.txt" "$@" >/dev/null
    rm -f SAVED.GIF
    cat "$results/rss.txt"
}
: >"$results/memory.txt"
for run in 1 2 3 4 5; do
    lumo_kb=$(max_rss "$build/lumo" --headless --keys 'GYSAVED{Enter}{Enter}' PHOTO1K.GIF)
    giflib_kb=$(max_rss "$build/giflib_decode" PHOTO1K.GIF)
    echo "$lumo_kb $giflib_kb" >>"$results/memory.txt"
done
cd "$build"

/usr/bin/python3 "$here/ratio_table.py" "$results"
