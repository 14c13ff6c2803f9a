#!/usr/bin/env bash
# Builds the browser build with Debian's Emscripten into build-web/ (or BUILD_DIR):
#     tools/build-web.sh [BUILD_DIR]
# Emscripten's JavaScript tools need acorn at the configure step and again at the link. Debian's
# node finds Debian's node-acorn by itself; another node (from nodesource or nvm) finds it only
# through NODE_PATH, so it is set for the whole build, not for one command.
set -euo pipefail
cd "$(dirname "$0")/.."
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
build=${1:-build-web}
emcmake cmake -S . -B "$build" -G Ninja
cmake --build "$build" -j "$(nproc)"
