#!/usr/bin/env bash
# Builds the fuzz targets and runs each for a bounded time: fuzz/run.sh [SECONDS] (default 60).
# The seed corpus is fuzz/corpus/gif; new inputs go to build-fuzz/corpus-gif, never into it.
# Paths are absolute: the target works in a scratch directory of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
fuzz/build.sh
mkdir -p build-fuzz/corpus-gif
ASAN_OPTIONS=detect_leaks=0 "$PWD/build-fuzz/gif_fuzz" -max_total_time="$seconds" -max_len=65536 \
    -timeout=10 -rss_limit_mb=2048 "$PWD/build-fuzz/corpus-gif" "$PWD/fuzz/corpus/gif"
