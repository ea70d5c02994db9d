#!/usr/bin/env bash
# Soak: a headless run at the enemy cap with god mode and every buff, under AddressSanitizer
# and LeakSanitizer, sampling resident memory once a minute of game time.
#
#   bench/soak.sh [GAME_MINUTES] [BUILD_DIR] [OUT_DIR]
#
# GAME_MINUTES defaults to 60, BUILD_DIR to build/asan (a sanitizer build; other builds run
# too, without the checks), OUT_DIR to a fresh temp folder (kept: script, samples, stderr).
# Prints one JSON line: game minutes, wall seconds, enemies alive at each dump, the resident
# and heap-in-use samples (KiB), their slopes after the first minute (KiB per game minute,
# least squares) and the longest frame. Exits 1 when the program failed or a sanitizer spoke.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-60}
build=${2:-build/asan}
out=${3:-$(mktemp -d /tmp/korv-soak-XXXXXX)}
mkdir -p "$out"

# The run: title, START, a late level (the director spawns at its fastest), god mode and every
# buff for the whole hour. Every sixth of a second of game time the arena is topped up to the
# 500-enemy cap: the ship's shield, which every buff unlocks, rams whatever reaches it (at late
# levels some 400 enemies in half a second), so a slower top-up would leave the arena nearly
# empty. Each game minute the guns fire for its last 10 s. Resident memory once a game minute
# (3600 frames of 1000/60 ms); every ten minutes a dump counts the enemies alive just before a
# top-up.
{
  echo "frames 40"
  echo "key press Enter"
  echo "frames 1"
  echo "test elapsed 600000"
  echo "console sv_cheats 1"
  echo "console idkfa"
  echo "key press Backquote"
  echo "test buff all $((minutes * 60000 + 60000))"
  echo "test fill 500"
  echo "stats"
  for ((m = 1; m <= minutes; ++m)); do
    for ((b = 1; b <= 360; ++b)); do
      ((b == 301)) && echo "key down ArrowUp"
      echo "frames 10"
      if ((b == 300 && (m % 10 == 0 || m == 1 || m == minutes))); then
        echo "dump $out/dump-$m.json"
      fi
      echo "test fill 500"
    done
    echo "key up ArrowUp"
    echo "stats"
  done
} > "$out/script.txt"

# AddressSanitizer holds freed blocks back (its quarantine, 256 MB by default) to catch late
# uses, so RSS keeps rising while that fills; heapKb counts only what the program holds.
# ASAN_OPTIONS=quarantine_size_mb=0 makes RSS follow the program (fewer late uses caught).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
start=$(date +%s.%N)
set +e
"$build/korvanite" --headless --seed 1 --data-dir "$out/data" --script "$out/script.txt" \
  > "$out/stats.jsonl" 2> "$out/stderr.txt"
code=$?
set -e
end=$(date +%s.%N)

python3 - "$out" "$minutes" "$code" "$start" "$end" <<'PY'
import glob, json, os, re, sys
out, minutes, code, start, end = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
samples = []
with open(os.path.join(out, "stats.jsonl")) as f:
    for line in f:
        line = line.strip()
        if line.startswith("{") and '"rssKb"' in line:
            samples.append(json.loads(line))
rss = [s["rssKb"] for s in samples]
heap = [s.get("heapKb", 0) for s in samples]

def slope(values):
    """Least-squares slope over game minutes, from minute 1 on (KiB per minute)."""
    pts = [(i, v) for i, v in enumerate(values) if i >= 1]
    if len(pts) < 2:
        return None
    n = len(pts); mx = sum(p[0] for p in pts) / n; my = sum(p[1] for p in pts) / n
    den = sum((p[0] - mx) ** 2 for p in pts)
    return round(sum((p[0] - mx) * (p[1] - my) for p in pts) / den, 2) if den else 0.0

enemies = {}
for path in glob.glob(os.path.join(out, "dump-*.json")):
    m = int(re.search(r"dump-(\d+)", path).group(1))
    with open(path) as f:
        enemies[m] = len(json.load(f)["play"]["enemies"])
stderr = open(os.path.join(out, "stderr.txt"), errors="replace").read()
sanitizer = bool(re.search(r"AddressSanitizer|LeakSanitizer|runtime error:", stderr))
result = {
    "gameMinutes": minutes,
    "wallSeconds": round(end - start, 1),
    "exitCode": code,
    "sanitizerReport": sanitizer,
    "enemiesAlive": {str(k): enemies[k] for k in sorted(enemies)},
    "rssKb": rss,
    "heapKb": heap,
    "rssSlopeKbPerMinuteAfterFirst": slope(rss),
    "heapSlopeKbPerMinuteAfterFirst": slope(heap),
    "rssGrowthAfterFirstKb": (rss[-1] - rss[1]) if len(rss) > 1 else None,
    "longestFrameMs": round(max((s["longestFrameMs"] for s in samples[1:]), default=0), 2),
    "meanFrameMs": round(sum(s["meanFrameMs"] for s in samples[1:]) / max(1, len(samples) - 1), 3),
    "out": out,
}
print(json.dumps(result))
sys.exit(0 if code == 0 and not sanitizer and len(rss) == minutes + 1 else 1)
PY
