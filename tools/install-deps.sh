#!/usr/bin/env bash
# Installs the Debian packages lumo needs to build, run and test; skips those already present.
set -euo pipefail
packages=(
    cmake ninja-build g++ pkg-config
    libsdl2-dev libpng-dev zlib1g-dev console-setup-linux
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    xvfb xauth xdotool openbox tmux strace
    imagemagick netpbm python3-pil giflib-tools libgif-dev libstb-dev hyperfine
    emscripten node-acorn chromium
    dpkg-dev file desktop-file-utils groff-base man-db librsvg2-bin
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" < /dev/null
fi
