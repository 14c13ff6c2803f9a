#!/bin/sh
# Converting 100 pictures of 640 x 480 to PCX: `lumo --save pcx *.GIF` against ImageMagick's
# `convert-im6.q16 x.gif x.pcx` run once per picture (the program itself: `convert` is a wrapper
# of it on some machines, and a slow one), each side timed as whole processes by hyperfine.
# The two sides run in alternating rounds, and each round's ratio is taken from its own pair of
# timings, so that a change in the machine's load shifts both sides of a ratio alike.
#   bench/convert_ratio.sh BUILD_DIR [ROUNDS]
# Prints each round's ratio and their median, with PASS when the median is at most 0.3.
set -eu

build=$(cd "${1:?usage: bench/convert_ratio.sh BUILD_DIR [ROUNDS]}" && pwd)
rounds=${2:-7}
here=$(cd "$(dirname "$0")" && pwd)
command -v hyperfine >/dev/null || { echo "hyperfine is needed (apt-get install hyperfine)" >&2; exit 1; }
magick=$(command -v convert-im6.q16 || true)
[ -n "$magick" ] || { echo "ImageMagick's convert-im6.q16 is needed" >&2; exit 1; }

# On the disk of the build directory (TMPDIR elsewhere): lumo makes its files durable before it
# names them, with one sync for a batch, and that is part of what a user waits for.
base=${TMPDIR:-$build}
work=$(mktemp -d "$base/lumo-convert.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The project's own 640 x 480 pictures, a photo-like one and a smooth one, under 100 names.
mkdir "$work/pics"
for i in $(seq -w 0 99); do
    case $i in
    *[02468]) cp "$here/../samples/RINGS.GIF" "$work/pics/P$i.GIF" ;;
    *) cp "$here/../samples/GRADIENT.GIF" "$work/pics/P$i.GIF" ;;
    esac
done
cd "$work/pics"

lumo_side="'$build/lumo' --save pcx --force *.GIF >/dev/null"
magick_side="for f in *.GIF; do '$magick' \"\$f\" \"\${f%.GIF}.pcx\"; done"
: >"$work/ratios.txt"
for round in $(seq 1 "$rounds"); do
    hyperfine --warmup 1 --runs 3 --prepare 'rm -f ./*.PCX ./*.pcx' \
        --export-json "$work/round.json" "$lumo_side" "$magick_side" >/dev/null
    python3 - "$work/round.json" "$round" >>"$work/ratios.txt" <<'PY'
import json, sys
lumo, magick = (r["median"] for r in json.load(open(sys.argv[1]))["results"])
print(f"{lumo / magick:.3f} {lumo * 1000:.0f} {magick * 1000:.0f}")
PY
    tail -1 "$work/ratios.txt" | awk -v r="$round" \
        '{ printf "round %d: lumo %s ms, ImageMagick %s ms, ratio %s\n", r, $2, $3, $1 }'
done
sort -n "$work/ratios.txt" | awk '{ r[NR] = $1 } END {
    m = (NR % 2) ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2
    printf "median ratio %.3f (target at most 0.3): %s\n", m, m <= 0.3 ? "PASS" : "MISS" }'
