#!/usr/bin/env bash
# Builds the fuzz targets and runs them side by side for a bounded time:
#   fuzz/run.sh [SECONDS] [TARGET...]     (default 60 seconds; targets gif, lzw, slide,
#                                         command_line, key_script; default all five)
# CI runs `fuzz/run.sh 30`; `fuzz/run.sh 3600` is the hour-long run. The seed corpus of a
# target is fuzz/corpus/<target>; new inputs go to build-fuzz/corpus-<target>, never into it.
# Each target's log is build-fuzz/run-<SECONDS>s/<target>.log, and a finding is saved beside
# it as <target>-crash-... (or -timeout-, -oom-), so a short run never overwrites a long
# one's. Paths are absolute: the targets work in scratch directories of their own. Fails when
# any target fails.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=(gif lzw slide command_line key_script)
fuzz/build.sh
out=$PWD/build-fuzz
logs=$out/run-${seconds}s
mkdir -p "$logs"

max_len() {
    case "$1" in
    gif | lzw) echo 65536 ;;
    slide) echo 6000 ;; # past the 5000 bytes of a command file that are read
    *) echo 4096 ;;
    esac
}

pids=()
for target in "${targets[@]}"; do
    mkdir -p "$out/corpus-$target"
    ASAN_OPTIONS=detect_leaks=0 "$out/${target}_fuzz" -max_total_time="$seconds" \
        -max_len="$(max_len "$target")" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$logs/$target-" "$out/corpus-$target" "$PWD/fuzz/corpus/$target" \
        >"$logs/$target.log" 2>&1 &
    pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
    if wait "${pids[$i]}"; then
        echo "fuzz ${targets[$i]}: $(grep -a '^Done' "$logs/${targets[$i]}.log" | tail -1)"
    else
        echo "fuzz ${targets[$i]}: FAILED, see $logs/${targets[$i]}.log"
        tail -40 "$logs/${targets[$i]}.log"
        failed=1
    fi
done
exit "$failed"
