#!/usr/bin/env bash
# Cross-builds korvanite.exe for Windows x86-64 and its NSIS installer on Debian 12.
#   scripts/build-windows.sh [--version X.Y.Z] [--update-endpoint URL --update-pubkey BASE64]
# Output: out/windows/<version>/korvanite.exe and korvanite-<version>-setup.exe.
# The libraries come from scripts/build-windows-libs.sh (cached in ~/.cache/korvanite-win);
# the build-time generators from a native build in build/win-tools.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
VERSION=1.1.0
# The update server and signer built in (the build's defaults unless given).
update=(-UKORV_UPDATE_ENDPOINT -UKORV_UPDATE_PUBKEY)
while [ $# -gt 0 ]; do
  case "$1" in
    --version) VERSION="$2"; shift 2 ;;
    --update-endpoint) update[0]="-DKORV_UPDATE_ENDPOINT=$2"; shift 2 ;;
    --update-pubkey) update[1]="-DKORV_UPDATE_PUBKEY=$2"; shift 2 ;;
    *) echo "usage: scripts/build-windows.sh [--version X.Y.Z] [--update-endpoint URL --update-pubkey BASE64]" >&2
       exit 2 ;;
  esac
done
CACHE="${KORV_WIN_CACHE:-$HOME/.cache/korvanite-win}"
PREFIX="$CACHE/prefix"
HOST=x86_64-w64-mingw32
OUT="$ROOT/out/windows/$VERSION"
# Each step's wall and CPU time (user + system of its processes, which the load does not change).
STEP_TIMES="$(mktemp)"
trap 'rm -f "$STEP_TIMES"' EXIT
step_wall=$(date +%s.%N) step_cpu=0 step_name=""
children_cpu() {  # after `times >"$STEP_TIMES"` in this shell (a subshell would see none)
  awk 'NR == 2 { s = 0; for (i = 1; i <= NF; i++) { split($i, p, "m"); s += p[1] * 60 + p[2] }
    print s }' "$STEP_TIMES"
}
step_done() {
  [ -n "$step_name" ] || return 0
  local now cpu
  now=$(date +%s.%N)
  times >"$STEP_TIMES"
  cpu=$(children_cpu)
  awk -v n="$step_name" -v w="$(awk -v a="$step_wall" -v b="$now" 'BEGIN {print b - a}')" \
    -v c="$(awk -v a="$step_cpu" -v b="$cpu" 'BEGIN {print b - a}')" -v l="$(cut -d' ' -f1 /proc/loadavg)" \
    'BEGIN {printf "   %s: %.0f s wall, %.0f s CPU (load %s)\n", n, w, c, l}'
  step_wall=$now step_cpu=$cpu
}
step() {
  step_done
  step_name="$*"
  echo "== build-windows: $*"
}
quiet() {  # quiet LOG COMMAND...: the command's output goes to LOG, shown when it fails
  local log="$1"; shift
  "$@" >"$log" 2>&1 || { tail -40 "$log" >&2; echo "build-windows: failed, log in $log" >&2; exit 1; }
}
start=$(date +%s)

step "set-up"
scripts/setup-windows.sh

step "libraries"
scripts/build-windows-libs.sh

step "native build-time tools"
mkdir -p build
quiet build/win-tools.log cmake -S . -B build/win-tools -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKORV_TESTS=OFF -DKORV_BENCH=OFF
quiet build/win-tools.log cmake --build build/win-tools -j2 --target embed_assets korv_synth korv_icon

step "korvanite.exe $VERSION"
# One build folder for every version: another version recompiles only what names it.
BUILD="build/windows"
project_version="$(sed -n 's/^project(korvanite VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
override=""  # empty: the project's own version
[ "$VERSION" = "$project_version" ] || override="$VERSION"
quiet "$BUILD.log" cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" -DKORV_WIN_PREFIX="$PREFIX" \
  -DKORV_HOST_TOOLS="$ROOT/build/win-tools" -DKORV_TESTS=OFF -DKORV_BENCH=OFF \
  -DKORV_VERSION="$override" "${update[@]}"
quiet "$BUILD.log" cmake --build "$BUILD" -j2 --target korvanite
mkdir -p "$OUT"
$HOST-strip -o "$OUT/korvanite.exe" "$BUILD/korvanite.exe"

# Only DLLs that every Windows has may be imported.
SYSTEM_DLLS=" advapi32 bcrypt comctl32 comdlg32 crypt32 dinput8 dwmapi gdi32 hid imm32 iphlpapi
  kernel32 msvcrt ole32 oleaut32 rpcrt4 secur32 setupapi shell32 shlwapi user32 userenv uuid
  version winmm ws2_32 wldap32 normaliz ntdll "
dlls="$($HOST-objdump -p "$OUT/korvanite.exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)"
for dll in $dlls; do
  if ! grep -qw -- "${dll%.dll}" <<<"$SYSTEM_DLLS" && [[ $dll != api-ms-win-* ]]; then
    echo "build-windows: korvanite.exe imports $dll, not a system DLL" >&2; exit 1
  fi
done
echo "imports: $(echo $dlls)"
echo "size: $(stat -c %s "$OUT/korvanite.exe") bytes"

step "installer"
makensis -V2 -DVERSION="$VERSION" -DEXE="$OUT/korvanite.exe" -DICON="$ROOT/$BUILD/generated/korvanite.ico" \
  -DOUTFILE="$OUT/korvanite-$VERSION-setup.exe" src/app/windows/korvanite.nsi
echo "installer: $OUT/korvanite-$VERSION-setup.exe"
step_done
times >"$STEP_TIMES"
echo "== build-windows: done in $(( $(date +%s) - start )) s wall, $(children_cpu | cut -d. -f1) s CPU"
