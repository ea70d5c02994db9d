#!/usr/bin/env bash
# Checks the Windows build under Wine and Xvfb. Each step prints what it saw; the script stops
# with an error at the first step that does not hold.
#   scripts/test-windows.sh          (builds what is missing through scripts/build-windows.sh)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
VERSION=1.1.0
EXE="$ROOT/out/windows/$VERSION/korvanite.exe"
WORK="$(mktemp -d /tmp/korvanite-wintest.XXXXXX)"
XVFB_PID=""
SERVER_PID=""
CRL_PID=""

say() { echo "test-windows: $*"; }
fail() { echo "test-windows: FAILED: $*" >&2; exit 1; }
cleanup() {
  [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true
  [ -n "$CRL_PID" ] && kill "$CRL_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

scripts/build-windows.sh | sed 's/^/  /'
say "native build for the reference run"
cmake --build build/win-tools -j2 --target korvanite frame_diff | tail -1
NATIVE="$ROOT/build/win-tools/korvanite"

# A fresh Wine prefix and X server of our own. Wine reads Unix file names and arguments in
# the locale's encoding: UTF-8, whatever the caller had.
export LC_ALL=C.UTF-8
export WINEPREFIX="$WORK/wine" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
exec {dfd}<> <(:)
Xvfb -displayfd "$dfd" -screen 0 1600x900x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
read -r -t 20 display <&"$dfd" || fail "Xvfb did not start"
export DISPLAY=":$display"
say "Xvfb on $DISPLAY; making a Wine prefix"
wineboot -i >/dev/null 2>&1
wineserver -w
APPDATA_DIR="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/com.quillfern.korvanite"
INSTALLED="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Programs/Korvanite"

# reg_default KEY: the default value of a key in the Wine registry, or nothing.
reg_default() {
  { wine reg query "$1" /ve 2>/dev/null || true; } | tr -d '\r' | sed -n 's/.*REG_SZ[[:space:]]*//p'
}
# check_replay_association present|absent: .kvreplay opens in the installed program, or the
# keys are gone.
check_replay_association() {
  local class="com.quillfern.korvanite.replay"
  local ext command
  ext="$(reg_default 'HKCU\Software\Classes\.kvreplay')"
  command="$(reg_default "HKCU\\Software\\Classes\\$class\\shell\\open\\command")"
  say ".kvreplay -> ${ext:-(none)}; open: ${command:-(none)}"
  if [ "$1" = present ]; then
    local exe
    exe="$(winepath -w "$INSTALLED/korvanite.exe")"
    [ "$ext" = "$class" ] || fail ".kvreplay is not registered to $class"
    [ "$command" = "\"$exe\" --replay \"%1\"" ] || fail "replays do not open with $exe --replay"
  else
    [ -z "$ext$command" ] || fail "the uninstaller left the .kvreplay association"
  fi
}

# wine_headless SCRIPT [ARGS...]: runs the exe headless; stdout without Windows line ends.
wine_headless() {
  local script="$1"; shift
  wine "$EXE" --headless --script "$(winepath -w "$script")" "$@" 2>"$WORK/stderr.txt" | tr -d '\r'
}
json_get() { python3 -c 'import json,sys; d=json.loads(sys.stdin.read()); print(eval("d"+sys.argv[1]))' "$1"; }

# 1. The store in %APPDATA% keeps a value from one run to the next.
printf 'frames 2\nstore set wincheck round-trip\nframes 2\n' > "$WORK/store1.txt"
printf 'frames 2\ndump\n' > "$WORK/store2.txt"
wine_headless "$WORK/store1.txt" >/dev/null || fail "first store run exited with $?: $(cat "$WORK/stderr.txt")"
[ -d "$APPDATA_DIR" ] || fail "no data folder at $APPDATA_DIR"
say "data folder: $(ls "$APPDATA_DIR" | tr '\n' ' ')in %APPDATA%\\com.quillfern.korvanite"
got="$(wine_headless "$WORK/store2.txt" | json_get '["store"].get("wincheck")')"
say "store after a restart: wincheck=$got"
[ "$got" = "round-trip" ] || fail "the store lost its value"

# 2. A seeded run ends with the same dump and the same frame as on Linux; fonts and sounds come
#    from the embedded asset table.
sed "s|@SHOT@|$(winepath -w "$WORK/win.png" | sed 's/\\/\\\\/g')|" tests/windows/seeded_run.txt > "$WORK/seeded_win.txt"
sed "s|@SHOT@|$WORK/linux.png|" tests/windows/seeded_run.txt > "$WORK/seeded_linux.txt"
wine_headless "$WORK/seeded_win.txt" --seed 7 --data-dir "$(winepath -w "$WORK/d-win")" > "$WORK/win.json" \
  || fail "seeded run on Wine: $(cat "$WORK/stderr.txt")"
"$NATIVE" --headless --platform Win32 --script "$WORK/seeded_linux.txt" --seed 7 --data-dir "$WORK/d-linux" > "$WORK/linux.json" 2>/dev/null
! grep -q "missing" "$WORK/stderr.txt" || fail "assets missing: $(grep missing "$WORK/stderr.txt")"
python3 - "$WORK/win.json" "$WORK/linux.json" <<'PY' || fail "the dumps differ"
import json, sys
win, lin = (json.loads(open(p).read()) for p in sys.argv[1:])
# The network's answers come in real time: the update and telemetry states are not the run's.
for d in (win, lin):
    d.pop("update", None)
    d.pop("telemetry", None)
    d.get("store", {}).pop("korvanite.telemetry.installId", None)  # drawn from the system's RNG
print(f"test-windows: seeded run: frame {win['frame']} scenes {win['scenes']}, "
      f"{len(json.dumps(win))} bytes of dump; audio played {len(win['audio']['played'])}")
if win != lin:
    for k in sorted(set(win) | set(lin)):
        if win.get(k) != lin.get(k):
            print(f"  differs at {k}: wine {json.dumps(win.get(k))[:200]} linux {json.dumps(lin.get(k))[:200]}")
    sys.exit(1)
print("test-windows: the Wine dump equals the Linux dump")
PY
diff_px="$(compare -metric AE "$WORK/win.png" "$WORK/linux.png" null: 2>&1 || true)"
say "seeded run: final frames differ in $diff_px pixels"
[ "$diff_px" = "0" ] || fail "the final frames differ"

# 3. Folders named outside every ANSI code page: the script is read from one and the data
#    folder made in it (arguments may hold spaces); the screenshot goes to another (a script's
#    words have none). The run is the one above.
NA="$WORK/Пилот ö 名前" NA_SHOTS="$WORK/Пилот_ö_名前"
mkdir -p "$NA" "$NA_SHOTS"
sed "s|@SHOT@|$(winepath -w "$NA_SHOTS/кадр.png" | sed 's/\\/\\\\/g')|" tests/windows/seeded_run.txt > "$NA/сценарий.txt"
wine_headless "$NA/сценарий.txt" --seed 7 --data-dir "$(winepath -w "$NA/данные")" > "$WORK/na.json" ||
  fail "seeded run in $NA: $(cat "$WORK/stderr.txt")"
[ -f "$NA/данные/store.sqlite3" ] || fail "no store in $NA/данные: $(cat "$WORK/stderr.txt")"
[ -f "$NA_SHOTS/кадр.png" ] || fail "no screenshot in $NA_SHOTS: $(cat "$WORK/stderr.txt")"
diff_px="$(compare -metric AE "$NA_SHOTS/кадр.png" "$WORK/win.png" null: 2>&1 || true)"
python3 - "$WORK/na.json" "$WORK/win.json" <<'PY' || fail "the run in the non-ASCII folders differs"
import json, sys
a, b = (json.loads(open(p).read()) for p in sys.argv[1:])
for d in (a, b):
    for k in ("update", "telemetry"):
        d.pop(k, None)
    d.get("store", {}).pop("korvanite.telemetry.installId", None)
sys.exit(a != b)
PY
say "run in \"${NA##*/}\": same dump, store made, screenshot differs in $diff_px pixels"
[ "$diff_px" = "0" ] || fail "the run in the non-ASCII folders drew another frame"

# 3b. The GPU path: SDL's Direct3D 11 renderer, through Wine onto this machine's GL, draws the
#     seeded run's last frame within the tolerance of the GPU path tests.
sed "s|@SHOT@|$(winepath -w "$WORK/gpu.png" | sed 's/\\/\\\\/g')|" tests/windows/seeded_run.txt > "$WORK/seeded_gpu.txt"
wine_headless "$WORK/seeded_gpu.txt" --seed 7 --renderer gpu --data-dir "$(winepath -w "$WORK/d-gpu")" \
  > "$WORK/gpu.json" || fail "seeded run on the GPU path: $(cat "$WORK/stderr.txt")"
path="$(json_get '["view"]["renderer"]' < "$WORK/gpu.json")"
say "GPU path: view.renderer $path; $(grep -o 'drawing on the .*' "$WORK/stderr.txt" | tr -d '\r' || echo 'no renderer line')"
[ "$path" = gpu ] || fail "--renderer gpu drew on the CPU: $(cat "$WORK/stderr.txt")"
rc=0; diff_gpu="$(build/win-tools/frame_diff "$WORK/win.png" "$WORK/gpu.png")" || rc=$?
say "GPU path against the software path: $diff_gpu"
[ $rc = 0 ] || fail "the GPU path's frame differs from the software path's beyond the tolerance"

# 4. The real window: titled Korvanite, 1280 x 720, and drawn.
wine "$EXE" --data-dir "$(winepath -w "$WORK/d-window")" >"$WORK/window.log" 2>&1 &
win_id=""
for _ in $(seq 60); do
  win_id="$(xwininfo -root -tree 2>/dev/null | awk '/"Korvanite"/ {print $1; exit}')"
  [ -n "$win_id" ] && break
  sleep 0.5
done
[ -n "$win_id" ] || fail "no window titled Korvanite: $(cat "$WORK/window.log")"
size="$(xwininfo -id "$win_id" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')"
say "window $win_id titled \"Korvanite\", $size"
[ "$size" = "1280x720" ] || fail "the window is $size, not 1280x720"
# SDL alone would centre it (160,90 on this screen); the system's own placement differs.
pos="$(xwininfo -id "$win_id" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x "," y}')"
say "window placed at $pos"
[ "$pos" != "160,90" ] || fail "the window opens centred, not where the system places it"
sleep 4
import -window "$win_id" "$WORK/window.png"
colours="$(convert "$WORK/window.png" -format %k info:)"
say "window shows $colours colours"
[ "$colours" -gt 20 ] || fail "the window does not draw"
# The first start draws on the CPU while a child process probes the driver. Wine's adapter
# runs on this machine's software GL, whatever card it names: the answer is "no GPU".
memo="$WORK/d-window/renderer-probe.txt"
for _ in $(seq 60); do [ -f "$memo" ] && break; sleep 0.5; done
[ -f "$memo" ] || fail "the renderer probe left no answer: $(cat "$WORK/window.log")"
answer="$(sed -n 3p "$memo" | tr -d '\r')"
say "renderer probe: $answer on $(sed -n 4p "$memo" | tr -d '\r')"
[ "$answer" = cpu ] || fail "the automatic choice took the GPU path on a software adapter"
wineserver -k; sleep 1

# 5. The self-update: the installed 1.1.0 finds 1.1.1 on a local HTTPS server, downloads and
#    verifies it, starts its installer and exits; the installer puts 1.1.1 in place and starts it.
#    Release 1.1.1 is made by scripts/release.sh with a throw-away key.
U="$WORK/update"; mkdir -p "$U/files" "$U/crl"
# Windows checks revocation through the whole chain and matches the host against DNS names
# only: the test certificate names "localhost" and a CRL distribution point, which a plain
# HTTP server of our own serves (an empty CRL signed by the test CA).
python3 -u -m http.server --bind 127.0.0.1 --directory "$U/crl" 0 >"$U/crl.log" 2>&1 &
CRL_PID=$!
crl_port=""
for _ in $(seq 100); do
  crl_port="$(sed -n 's/.* port \([0-9]*\) .*/\1/p' "$U/crl.log")"
  [ -n "$crl_port" ] && break
  sleep 0.2
done
[ -n "$crl_port" ] || fail "the CRL server did not start: $(cat "$U/crl.log")"
(cd "$U" && printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\ncrlDistributionPoints=URI:http://127.0.0.1:%s/ca.crl\n' "$crl_port" > ext.cnf &&
  printf '[ca]\ndefault_ca = test\n[test]\ndatabase = index.txt\ncrlnumber = crlnumber\ndefault_md = sha256\ndefault_crl_days = 2\n' > ca.cnf &&
  : > index.txt && echo 01 > crlnumber &&
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key \
    -out ca.crt -days 2 -subj '/CN=Korvanite Test CA' &&
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key \
    -out server.csr -subj '/CN=localhost' &&
  openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out server.crt \
    -days 2 -extfile ext.cnf &&
  openssl ca -config ca.cnf -gencrl -keyfile ca.key -cert ca.crt -out ca.crl.pem &&
  openssl crl -in ca.crl.pem -outform DER -out crl/ca.crl) >/dev/null 2>&1 ||
  fail "openssl could not make the test certificates"
minisign -G -W -p "$U/release.pub" -s "$U/release.key" >/dev/null
coproc SERVER { exec python3 tests/data/https_test_server.py "$U/server.crt" "$U/server.key" "$U/files"; }
SERVER_PID=$SERVER_PID
read -r -t 20 _ port <&"${SERVER[0]}" || fail "the HTTPS server did not start"
# The release as scripts/release.sh makes it, served as it is.
echo "Wine check" > "$U/notes.txt"
scripts/release.sh 1.1.1 --key "$U/release.key" --base-url "https://localhost:$port/files/" \
  --notes "$U/notes.txt" --out "$U/files" | sed 's/^/  /'
say "update server on localhost:$port serves release 1.1.1: $(ls "$U/files" | tr '\n' ' ')"

wine "out/windows/$VERSION/korvanite-$VERSION-setup.exe" /S >/dev/null 2>&1
wineserver -w
[ -f "$INSTALLED/korvanite.exe" ] || fail "the 1.1.0 installer put nothing in $INSTALLED"
cmp -s "$INSTALLED/korvanite.exe" "$EXE" || fail "the installed program is not the 1.1.0 build"
say "1.1.0 installed in %LOCALAPPDATA%\\Programs\\Korvanite"
check_replay_association present

printf 'frames 2\nsettle 60000\ndump\ndump %s\n' "$(winepath -w "$U/after.json")" > "$U/update.txt"
wine "$(winepath -w "$INSTALLED/korvanite.exe")" --headless --platform Win32 \
  --script "$(winepath -w "$U/update.txt")" --data-dir "$(winepath -w "$WORK/d-update")" \
  --update-endpoint "https://localhost:$port/files/latest.json" \
  --update-pubkey "$(base64 -w0 "$U/release.pub")" --ca-file "$(winepath -w "$U/ca.crt")" \
  2>"$U/stderr.txt" | tr -d '\r' > "$U/before.json" || fail "1.1.0 exited with an error: $(cat "$U/stderr.txt")"
python3 - "$U/before.json" <<'PY' || fail "1.1.0 did not start the installer: $(cat "$U/stderr.txt")"
import json, sys
u = json.load(open(sys.argv[1]))["update"]
print(f"test-windows: 1.1.0 saw {u.get('version')}, state {u.get('state')}, kind {u.get('installerKind')}, "
      f"command {' '.join(u.get('command') or [])}")
sys.exit(0 if u.get("state") == "installing" and u.get("installerKind") == "nsis" else 1)
PY
wineserver -w   # the installer, then 1.1.1 running the same script
cmp -s "$INSTALLED/korvanite.exe" "out/windows/1.1.1/korvanite.exe" || fail "1.1.1 is not in place"
python3 - "$U/after.json" <<'PY' || fail "1.1.1 did not run after the update"
import json, sys
u = json.load(open(sys.argv[1]))["update"]
print(f"test-windows: after the update the program runs {u.get('currentVersion')}, update state {u.get('state')}")
sys.exit(0 if u.get("currentVersion") == "1.1.1" and u.get("state") == "none" else 1)
PY
say "1.1.1 is installed and started by the installer"
check_replay_association present

# 5. The uninstaller takes the program and the .kvreplay association away.
# The uninstaller hands over to a copy of itself in %TEMP%: its exit code says nothing.
wine "$(winepath -w "$INSTALLED/uninstall.exe")" /S >/dev/null 2>&1 || true
wineserver -w || true
for _ in $(seq 50); do [ -e "$INSTALLED/korvanite.exe" ] || break; sleep 0.2; done
[ ! -e "$INSTALLED/korvanite.exe" ] || fail "the uninstaller left korvanite.exe"
check_replay_association absent
say "uninstalled"

say "all Windows checks passed"
