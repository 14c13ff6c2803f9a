#!/usr/bin/env bash
# Installs what is missing, builds lumo and runs every test: once as built for use (with the
# install and the Debian package), as a web page in headless Chromium, once under the address
# and undefined-behaviour sanitizers, then a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --test
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300
tools/check-install.sh build
tools/web-tests.sh

# The sanitizer build has only the LZW decoder's baseline loop, the one processors without BMI2
# run: the build above picks the BMI2 loop on a machine that has it.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMO_SANITIZE=ON \
    -DLUMO_DECODER_CLONES=OFF
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-sanitize --output-on-failure -j "$jobs" --timeout 600

if [ -x fuzz/run.sh ]; then
    fuzz/run.sh 30
fi
