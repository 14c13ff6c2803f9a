#!/usr/bin/env bash
# Installs what is missing, builds lumo and runs every test: once as built for use (with the
# install and the Debian package), as a web page in headless Chromium, once under the address
# and undefined-behaviour sanitizers, then a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --test
jobs=$(nproc)

# What lies in / and in the clone outside its build trees and the web tests' packages: a run
# that leaves a file there (a test or fuzz target writing where it stands) fails.
outside_files() {
    ls -A /
    git status --porcelain --ignored --untracked-files=normal |
        grep -v -E '^(!!|\?\?) (build[^/]*/|tests/web/node_modules/)$' || true
}
files_before=$(outside_files)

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

files_after=$(outside_files)
if [ "$files_after" != "$files_before" ]; then
    echo "the run left files outside the build trees and the tests' scratch directories:"
    diff <(echo "$files_before") <(echo "$files_after") || true
    exit 1
fi
