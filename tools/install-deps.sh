#!/usr/bin/env bash
# Installs the Debian packages lumo needs; skips those already present.
#     tools/install-deps.sh           what building and running lumo need
#     tools/install-deps.sh --test    that and what its tests, benchmarks, web page and package
#                                     checks need
#     --list                          prints the packages instead of installing them
set -euo pipefail
run_packages=(
    cmake ninja-build g++ pkg-config dpkg-dev file
    libsdl2-dev libpng-dev zlib1g-dev console-setup-linux
)
test_packages=(
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    xvfb xauth xdotool openbox tmux strace
    imagemagick netpbm python3-pil giflib-tools libgif-dev libstb-dev hyperfine
    perl-tk docbook-xsl awstats tklib libtk8.6
    emscripten node-acorn chromium
    desktop-file-utils groff-base man-db librsvg2-bin lintian appstream
)
packages=("${run_packages[@]}")
list=false
for option in "$@"; do
    case $option in
    --test) packages+=("${test_packages[@]}") ;;
    --list) list=true ;;
    *) echo "usage: tools/install-deps.sh [--test] [--list]" >&2; exit 64 ;;
    esac
done
if $list; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi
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
