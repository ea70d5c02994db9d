#!/usr/bin/env bash
# Checks the Linux package: builds the release program and its .deb (folder build/package),
# validates the desktop entries and the metainfo, unpacks the .deb into a scratch root, runs
# the program from there (headless, and a window on its own Xvfb for the window class), checks
# the replay MIME type and runs lintian. Stops at the first check that does not hold.
#   scripts/test-package.sh
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
ID=com.quillfern.korvanite
BUILD=build/package
WORK="$(mktemp -d /tmp/korvanite-package.XXXXXX)"
XVFB_PID=""
say() { echo "test-package: $*"; }
fail() { echo "test-package: FAILED: $*" >&2; exit 1; }
cleanup() {
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

scripts/setup-release.sh --linux
say "building the release program and the .deb in $BUILD"
version="$(sed -n 's/^project(korvanite VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORV_TESTS=OFF -DKORV_BENCH=OFF \
  -DKORV_VERSION= >"$WORK/build.log" 2>&1 || { cat "$WORK/build.log"; fail "cmake"; }
nice cmake --build "$BUILD" -j2 >"$WORK/build.log" 2>&1 || { tail -40 "$WORK/build.log"; fail "build"; }
(cd "$BUILD" && cpack -G DEB -B "$WORK/deb" >"$WORK/cpack.log" 2>&1) || { cat "$WORK/cpack.log"; fail "cpack"; }
DEB="$(ls "$WORK"/deb/korvanite_"$version"_*.deb)"
say "$(basename "$DEB"): $(stat -c %s "$DEB") bytes"

# Everything in its standard place.
R="$WORK/root"
dpkg -x "$DEB" "$R"
S="$R/usr/share"
for f in usr/games/korvanite usr/share/applications/$ID.desktop usr/share/applications/$ID.replay.desktop \
    usr/share/metainfo/$ID.metainfo.xml usr/share/mime/packages/$ID.xml \
    usr/share/man/man6/korvanite.6.gz usr/share/doc/korvanite/copyright usr/share/doc/korvanite/changelog.gz \
    usr/share/icons/hicolor/{16x16,24x24,32x32,48x48,64x64,128x128,256x256,512x512}/apps/$ID.png; do
  [ -f "$R/$f" ] || fail "the package has no /$f"
done
for size in 16 48 512; do
  got="$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' \
    "$S/icons/hicolor/${size}x$size/apps/$ID.png")"
  [ "$got" = "${size}x$size" ] || fail "the ${size} px icon is $got"
done
say "files in place: the program, 2 desktop entries, metainfo, MIME type, man page, 8 icon sizes"

control="$(dpkg-deb -f "$DEB" Package Version Section Depends)"
echo "$control" | sed 's/^/  /'
grep -qx "Version: $version" <<<"$control" || fail "the package is not version $version"
grep -qx "Section: games" <<<"$control" || fail "the package is not in section games"
for lib in libsdl2 libcurl4 libsqlite3 libsodium23 libzip4 libmpg123 libharfbuzz libfreetype libpng16; do
  grep -q "$lib" <<<"$control" || fail "Depends names no $lib"
done

desktop-file-validate "$S/applications/$ID.desktop" "$S/applications/$ID.replay.desktop" ||
  fail "desktop-file-validate"
say "desktop entries valid"
appstreamcli validate --no-net --explain "$S/metainfo/$ID.metainfo.xml" || fail "appstreamcli validate"
grep -q "<release version=\"$version\"" "$S/metainfo/$ID.metainfo.xml" || fail "the metainfo has no release $version"
for shot in $(sed -n 's|.*<image[^>]*>[^<]*/screenshots/\([^<]*\)</image>.*|\1|p' "$S/metainfo/$ID.metainfo.xml"); do
  [ -f "packaging/screenshots/$shot" ] || fail "the metainfo shows screenshots/$shot, which is not in packaging/screenshots"
done
say "metainfo valid"

# The replay type: a .kvreplay file, and a file that starts like one, is the type that the
# replay entry opens with --replay.
cp -r "$S/mime" "$WORK/mime"
update-mime-database "$WORK/mime" >/dev/null 2>&1
grep -qx "50:application/x-korvanite-replay:\*\.kvreplay" "$WORK/mime/globs2" ||
  fail "*.kvreplay is not application/x-korvanite-replay: $(grep -i kv "$WORK/mime/globs2")"
grep -qx "MimeType=application/x-korvanite-replay;" "$S/applications/$ID.replay.desktop" &&
  grep -qx "Exec=korvanite --replay %f" "$S/applications/$ID.replay.desktop" ||
  fail "the replay entry does not open the type with korvanite --replay"
say "*.kvreplay is application/x-korvanite-replay, opened by korvanite --replay"

# The installed program runs: a run, a screenshot and a dump, and a replay it recorded verifies.
printf 'frames 40\nscene start play\nframes 2\nkey down KeyD\nms 2000\nscreenshot %s\ndump\n' "$WORK/shot.png" \
  > "$WORK/run.txt"
"$R/usr/games/korvanite" --headless --seed 3 --data-dir "$WORK/data" --script "$WORK/run.txt" > "$WORK/dump.json" ||
  fail "the installed program exited with $?"
python3 - "$WORK/dump.json" "$WORK/shot.png" <<'PY' || fail "the installed program's run is not as expected"
import json, sys
d = json.load(open(sys.argv[1]))
png = open(sys.argv[2], "rb").read(8)
print(f"test-package: the installed program ran to frame {d['frame']}, scenes {d['scenes']}")
sys.exit(0 if "play" in d["scenes"] and d["frame"] > 100 and png == b"\x89PNG\r\n\x1a\n" else 1)
PY
replay="$(ls "$WORK"/data/replays/run-*.kvreplay)" || fail "the run left no replay"
"$R/usr/games/korvanite" --headless --replay "$replay" --verify >/dev/null || fail "its replay does not verify"
say "its replay $(basename "$replay") verifies"

# The window reports the application id as its class, as the desktop entry expects.
exec {dfd}<> <(:)
Xvfb -displayfd "$dfd" -screen 0 1600x900x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
read -r -t 20 display <&"$dfd" || fail "Xvfb did not start"
DISPLAY=":$display" "$R/usr/games/korvanite" --data-dir "$WORK/window" >"$WORK/window.log" 2>&1 &
game=$!
class=""
for _ in $(seq 60); do
  class="$(DISPLAY=":$display" xprop -name Korvanite WM_CLASS 2>/dev/null || true)"
  [ -n "$class" ] && break
  sleep 0.5
done
kill "$game" 2>/dev/null || true
wait "$game" 2>/dev/null || true
say "window: $class"
[ "$class" = "WM_CLASS(STRING) = \"$ID\", \"$ID\"" ] || fail "the window's class is not $ID: $(cat "$WORK/window.log")"

say "lintian"
lintian --tag-display-limit 0 "$DEB" > "$WORK/lintian.txt" 2>&1 || true
sed 's/^/  /' "$WORK/lintian.txt"
! grep -q '^E:' "$WORK/lintian.txt" || fail "lintian reports errors"
say "all package checks passed"
