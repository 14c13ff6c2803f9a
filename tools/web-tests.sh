#!/usr/bin/env bash
# Builds the browser build into build-web/ and runs its tests in headless Chromium against the
# native program in build/ (built first by tools/run-tests.sh). Emscripten's tools find Node's
# acorn in Debian's node-acorn; puppeteer-core drives Debian's chromium and downloads no browser.
set -euo pipefail
cd "$(dirname "$0")/.."
export NODE_PATH=/usr/share/nodejs
jobs=$(nproc)

emcmake cmake -S . -B build-web -G Ninja
cmake --build build-web -j "$jobs"

cd tests/web
npm ci --no-audit --no-fund
LUMO_WEB_DIR="$PWD/../../build-web/web" LUMO_BIN="$PWD/../../build/lumo" node --test page_test.mjs
