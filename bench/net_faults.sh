#!/usr/bin/env bash
# Hostile network peers while the game runs: a telemetry collector and an update server that
# accept and then never answer, answer a byte a second, send an endless body or reset the
# connection. Each case runs the real program headless, plays frames at their real pace until
# the request is over (`settle`), and reports how long that took, the longest and mean frame
# meanwhile (wall ms of the game's own work per frame) and how the request ended.
#
#   bench/net_faults.sh [BUILD_DIR]      # BUILD_DIR defaults to build/asan
#
# Prints one JSON line per case. Needs python3, openssl and minisign (scripts/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/asan}
work=$(mktemp -d /tmp/korv-netfaults-XXXXXX)
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT

# A throw-away CA and a certificate for 127.0.0.1 signed by it.
ec="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
(
  cd "$work"
  printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > ext.cnf
  openssl req -x509 $ec -keyout ca.key -out ca.crt -days 1 -subj '/CN=Bench CA'
  openssl req $ec -keyout server.key -out server.csr -subj '/CN=localhost'
  openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out server.crt \
    -days 1 -extfile ext.cnf
  minisign -G -W -p release.pub -s release.key
) >/dev/null 2>&1
mkdir -p "$work/served"
python3 tests/data/https_test_server.py "$work/server.crt" "$work/server.key" "$work/served" \
  > "$work/port" 2>/dev/null &
server=$!
for _ in $(seq 50); do grep -q PORT "$work/port" 2>/dev/null && break; sleep 0.1; done
port=$(awk '/PORT/ {print $2}' "$work/port")
base="https://127.0.0.1:$port"
pubkey=$(base64 -w0 "$work/release.pub")

# run NAME ARGS...: the run, then a JSON line from its two `stats` lines, its dump and stderr.
run() {
  local name=$1 peer=$2 fault=$3
  shift 3
  local dir="$work/$name"
  mkdir -p "$dir"
  {
    echo "store set korvanite.telemetry.consentAck 1"
    echo "store set korvanite.telemetry.friendlyName Bench"
    echo "frames 40"
    echo "key press Enter"
    echo "frames 1"
    echo "stats"
    echo "settle 90000"
    echo "stats"
    echo "dump $dir/dump.json"
  } > "$dir/script.txt"
  local code=0
  "$build/korvanite" --headless --seed 1 --platform Win32 --data-dir "$dir/data" \
    --ca-file "$work/ca.crt" --script "$dir/script.txt" "$@" \
    > "$dir/out.txt" 2> "$dir/err.txt" || code=$?
  python3 - "$dir" "$peer" "$fault" "$code" <<'PY'
import json, sys
d, peer, fault, code = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
stats = [json.loads(l) for l in open(f"{d}/out.txt") if l.startswith("{")]
after = stats[-1]
dump = json.load(open(f"{d}/dump.json"))
if peer == "collector":
    warn = [l for l in open(f"{d}/err.txt") if l.startswith("[net] warning: POST")]
    outcome = warn[0].split(" failed: ", 1)[1].strip() if warn else "no failure logged"
    done = not dump["telemetry"]["gameStartInFlight"] and not dump["telemetry"]["gameStartSent"]
else:
    outcome = dump["update"]["error"]
    done = dump["update"]["state"] == "failed"
print(json.dumps({
    "peer": peer, "fault": fault, "exitCode": code, "endedAsExpected": done,
    "seconds": round(after["windowFrames"] * 1000 / 60 / 1000, 1),
    "frames": after["windowFrames"], "longestFrameMs": round(after["longestFrameMs"], 2),
    "meanFrameMs": round(after["meanFrameMs"], 3), "outcome": outcome}))
PY
}

for fault in hang trickle endless reset; do
  echo "$fault" > "$work/served/answer"
  run "collector-$fault" collector "$fault" \
    --telemetry-endpoint "$base/korvanite/telemetry/v1/events"
done
rm -f "$work/served/answer"
for fault in hang trickle endless reset; do
  run "manifest-$fault" update-manifest "$fault" --update-endpoint "$base/fault/$fault" \
    --update-pubkey "$pubkey"
  printf '{"version":"9.9.9","url":"%s","signature":"%s"}' "$base/fault/$fault" \
    "$(echo untrusted | base64 -w0)" > "$work/served/latest-$fault.json"
  run "installer-$fault" update-installer "$fault" \
    --update-endpoint "$base/files/latest-$fault.json" --update-pubkey "$pubkey"
done
