#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer and the address and undefined-behaviour
# sanitizers, linking the program's own sources. Output: build-fuzz/gif_fuzz, lzw_fuzz,
# slide_fuzz, command_line_fuzz and key_script_fuzz. The last three meet the program's endings,
# which call exit(): every target that includes fuzz/fuzz_support.h links with exit wrapped. An
# object is built again when its source or any header it includes (as its dependency file
# lists them) is newer.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build-fuzz
mkdir -p "$out/obj"
# The project's version, as CMake gives it to the program.
version=$(sed -n 's/^project(lumo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
flags=(-std=c++17 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined
       -fno-sanitize-recover=undefined -I. -DLUMO_VERSION="\"$version\""
       $(pkg-config --cflags sdl2 libpng zlib))
sources=$(ls platform/*.cpp platform/host/*.cpp app/*.cpp base/*.cpp display/*.cpp loader/*.cpp \
              ui/*.cpp writers/*.cpp tests/support/program_boot.cpp | grep -v "^app/main.cpp$")
stale() {
    [ -f "$1" ] && [ -f "$1.d" ] || return 0
    local dependency
    for dependency in $(sed -e 's/^[^:]*://' -e 's/\\$//' "$1.d"); do
        [ "$dependency" -nt "$1" ] && return 0
    done
    return 1
}
objects=()
pids=()
for source in $sources; do
    object="$out/obj/$(echo "$source" | tr / _).o"
    objects+=("$object")
    if stale "$object"; then
        clang++ "${flags[@]}" -DLUMO_BINARY_DIR="\"$PWD/$out\"" -MMD -MF "$object.d" \
            -c "$source" -o "$object" &
        pids+=($!)
        if [ "${#pids[@]}" -ge "$(nproc)" ]; then
            wait "${pids[0]}"
            pids=("${pids[@]:1}")
        fi
    fi
done
for pid in "${pids[@]}"; do wait "$pid"; done
# The plain decoder and the fixture writer that lzw_fuzz compares the program's decoder with.
reference_objects=()
pids=()
for source in tests/support/gif_builder.cpp tests/support/lzw_encoder.cpp \
              tests/support/reference_lzw.cpp \
              tests/support/decoder_check.cpp; do
    object="$out/obj/$(echo "$source" | tr / _).o"
    reference_objects+=("$object")
    if stale "$object"; then
        clang++ "${flags[@]}" -MMD -MF "$object.d" -c "$source" -o "$object" &
        pids+=($!)
    fi
done
for pid in "${pids[@]}"; do wait "$pid"; done
libraries=$(pkg-config --libs sdl2 libpng zlib)
clang++ "${flags[@]}" -fsanitize=fuzzer fuzz/gif_fuzz.cpp "${objects[@]}" $libraries \
    -o "$out/gif_fuzz" &
pids=($!)
clang++ "${flags[@]}" -fsanitize=fuzzer -Wl,--wrap=exit fuzz/lzw_fuzz.cpp "${objects[@]}" \
    "${reference_objects[@]}" $libraries -o "$out/lzw_fuzz" &
pids+=($!)
for target in slide_fuzz command_line_fuzz key_script_fuzz; do
    clang++ "${flags[@]}" -fsanitize=fuzzer -Wl,--wrap=exit "fuzz/$target.cpp" "${objects[@]}" \
        $libraries -o "$out/$target" &
    pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
