#!/usr/bin/env bash
# Checks what a user installs from a build: `cmake --install` into a scratch DESTDIR, the desktop
# entry, the AppStream file, the man page and the icon there, then the Debian package of
# `cpack -G DEB` as lintian sees it and its binary, unpacked, showing a sample picture headless
# as the build's own binary does.
#     tools/check-install.sh [BUILD_DIR]    (default build; it must be built already)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "check-install: $*" >&2
    exit 1
}

version=$("$build/lumo" --version)
version=${version#lumo }

DESTDIR="$scratch/dest" cmake --install "$build" --prefix /usr >/dev/null
metainfo=share/metainfo/org.lumo_project.lumo.metainfo.xml
for file in bin/lumo share/man/man1/lumo.1.gz share/applications/lumo.desktop $metainfo \
    share/icons/hicolor/scalable/apps/lumo.svg share/doc/lumo/README.md \
    share/doc/lumo/copyright share/doc/lumo/changelog.gz; do
    [ -f "$scratch/dest/usr/$file" ] || fail "cmake --install left out /usr/$file"
done
programs=$(ls "$scratch/dest/usr/bin")
[ "$programs" = lumo ] || fail "/usr/bin should hold lumo alone, not: $programs"
said=$(desktop-file-validate "$scratch/dest/usr/share/applications/lumo.desktop" 2>&1) ||
    fail "desktop-file-validate refuses lumo.desktop: $said"
[ -z "$said" ] || fail "desktop-file-validate has hints on lumo.desktop: $said"
# A file opened from the file manager may well be GIF89a, which lumo reads only with /9.
grep -qx 'Exec=lumo /9 %f' "$scratch/dest/usr/share/applications/lumo.desktop" ||
    fail "the desktop entry does not start lumo with /9"
said=$(appstreamcli validate --no-net "$scratch/dest/usr/$metainfo" 2>&1) ||
    fail "appstreamcli refuses the metainfo file: $said"
! grep -q '^[EWI]:' <<<"$said" || fail "appstreamcli reports on the metainfo file: $said"
rsvg-convert -w 48 -h 48 "$scratch/dest/usr/share/icons/hicolor/scalable/apps/lumo.svg" \
    -o "$scratch/icon48.png"

# groff -ww warns of every questionable request; man renders the page as a reader sees it.
page="$scratch/man.1"
gzip -dc "$scratch/dest/usr/share/man/man1/lumo.1.gz" >"$page"
warnings=$(groff -ww -man -Tutf8 -z "$page" 2>&1)
[ -z "$warnings" ] || fail "groff warns about lumo.1: $warnings"
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >"$scratch/man.txt")
[ -z "$warnings" ] || fail "man warns about lumo.1: $warnings"
grep -q "lumo $version" "$scratch/man.txt" || fail "the man page does not name version $version"

(cd "$build" && cpack -G DEB >"$scratch/cpack.log" 2>&1) || fail "cpack failed: $(cat "$scratch/cpack.log")"
package="$build/lumo_${version}_$(dpkg --print-architecture).deb"
[ -f "$package" ] || fail "cpack made no $package"
depends=$(dpkg-deb -f "$package" Depends)
recommends=$(dpkg-deb -f "$package" Recommends)
for needed in libc6 libstdc++6 libpng16-16 zlib1g console-setup-linux; do
    [[ "$depends" == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done
[[ "$recommends" == *libsdl2-2.0-0* ]] || fail "Recommends lacks libsdl2-2.0-0: $recommends"
[[ "$depends" != *libsdl2* ]] || fail "SDL2 must stay a recommendation: $depends"

# Every tag lintian has (info and pedantic ones too) is a fault, unless an override in the
# package names it with its reason.
lintian --no-tag-display-limit -I -E --pedantic "$package" >"$scratch/lintian.txt" 2>"$scratch/lintian.err" ||
    fail "lintian failed: $(cat "$scratch/lintian.txt" "$scratch/lintian.err")"
[ ! -s "$scratch/lintian.txt" ] || fail "lintian reports on the package: $(cat "$scratch/lintian.txt")"

# The packaged binary is stripped; it must still show a picture as the build's binary does, and
# draw its menu in the console fonts (without them every character is the same outlined box).
dpkg-deb -x "$package" "$scratch/unpacked"
packaged="$scratch/unpacked/usr/bin/lumo"
libraries=$(ldd "$packaged")
[[ "$libraries" == *libpng* && "$libraries" == *libz.so* ]] ||
    fail "the packaged lumo does not link the system's libpng and zlib: $libraries"
[ "$("$packaged" --version)" = "lumo $version" ] || fail "the packaged binary is not $version"
mkdir "$scratch/pictures"
cp samples/BARS.GIF "$scratch/pictures/"
cd "$scratch/pictures"
"$packaged" --headless --keys '{shot:packaged.png}{Enter}' BARS.GIF >/dev/null
"$build/lumo" --headless --keys '{shot:built.png}{Enter}' BARS.GIF >/dev/null
cmp -s packaged.png built.png || fail "the packaged binary shows BARS.GIF otherwise than the build's"
"$packaged" --headless --keys '{shot:menu.png}{text:menu.txt}{Esc}' . >/dev/null
/usr/bin/python3 - menu.png menu.txt <<'PY' || fail "the packaged binary draws its menu without the fonts"
import sys
from PIL import Image
screen = Image.open(sys.argv[1]).convert("RGB")
header = open(sys.argv[2], encoding="utf-8").readline().rstrip("\n")
assert screen.size == (640, 400)
shapes = {}
for column, char in enumerate(header):
    if char != " ":
        shapes.setdefault(char, tuple(screen.getpixel((column * 8 + x, y)) != (0, 0, 0)
                                      for y in range(16) for x in range(8)))
assert len(shapes) > 5 and len(set(shapes.values())) == len(shapes), header
PY
echo "check-install: $(basename "$package") installs and runs"
