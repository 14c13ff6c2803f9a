#!/bin/sh
# Runs the speed and memory comparisons and prints the table of targets with PASS or MISS.
#   bench/ratios.sh BUILD_DIR [RUNS]
# BUILD_DIR is a Release build configured with -DLUMO_BENCH=ON; RUNS (default 3) is how many
# times the paired benchmarks run, so that the table shows how far their medians spread.
# Every ratio is paired: taken within a round that times both sides (bench/paired_bench.cpp,
# bench/process_rounds.py), never between medians taken at different times. Results go to
# BUILD_DIR/bench-results.
set -eu

build=${1:?usage: bench/ratios.sh BUILD_DIR [RUNS]}
runs=${2:-3}
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
results="$build/bench-results"
mkdir -p "$results"
rm -f "$results"/paired-*.json

for tool in "$build/lumo" "$build/lumo_bench" "$build/giflib_decode"; do
    [ -x "$tool" ] || { echo "missing $tool: build with -DLUMO_BENCH=ON first" >&2; exit 1; }
done

# 1. The paired decoder and encoder comparisons, RUNS times.
run=1
while [ "$run" -le "$runs" ]; do
    "$build/lumo_bench" --benchmark_filter='^paired_' \
        --benchmark_out="$results/paired-$run.json" --benchmark_out_format=json >/dev/null
    run=$((run + 1))
done

# 2. The times that have a limit of their own: the other writers and SHOW_FROM_MEMORY, medians
#    of five repetitions.
"$build/lumo_bench" --benchmark_filter='^(lumo_save|lumo_show_from_memory|lumo_writer_pause)' \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_min_time=0.1 \
    --benchmark_out="$results/times.json" --benchmark_out_format=json >/dev/null

# 3. Whole processes: lumo against giflib's gif2rgb, a 1 x 1 picture and the paired pictures.
pictures=$(mktemp -d "${TMPDIR:-/tmp}/lumo-pictures.XXXXXX")
trap 'rm -rf "$pictures"' EXIT
"$build/lumo_bench" --write-pictures="$pictures"
/usr/bin/python3 "$here/process_rounds.py" "$build/lumo" "$pictures" "$results/process.json"

# 4. Peak memory: lumo showing and saving the picture (as GIF, under a new name, since the
#    picture's own name is taken) against a program that only decodes it with giflib.
cd "$pictures"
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
