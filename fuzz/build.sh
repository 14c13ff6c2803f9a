#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer and the address and undefined-behaviour
# sanitizers, linking the program's own sources. Output: build-fuzz/gif_fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build-fuzz
mkdir -p "$out/obj"
flags=(-std=c++17 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined
       -fno-sanitize-recover=undefined -I. $(pkg-config --cflags sdl2 libpng zlib))
sources=$(ls platform/*.cpp platform/host/*.cpp app/*.cpp display/*.cpp loader/*.cpp \
              ui/*.cpp writers/*.cpp | grep -v '^app/main.cpp$')
objects=()
pids=()
for source in $sources; do
    object="$out/obj/$(echo "$source" | tr / _).o"
    objects+=("$object")
    if [ ! -f "$object" ] || [ "$source" -nt "$object" ] || \
       [ -n "$(find "$(dirname "$source")" -name '*.h' -newer "$object" -print -quit)" ]; then
        clang++ "${flags[@]}" -DLUMO_BINARY_DIR="\"$PWD/$out\"" -c "$source" -o "$object" &
        pids+=($!)
        if [ "${#pids[@]}" -ge "$(nproc)" ]; then
            wait "${pids[0]}"
            pids=("${pids[@]:1}")
        fi
    fi
done
for pid in "${pids[@]}"; do wait "$pid"; done
clang++ "${flags[@]}" -fsanitize=fuzzer fuzz/gif_fuzz.cpp "${objects[@]}" \
    $(pkg-config --libs sdl2 libpng zlib) -o "$out/gif_fuzz"
