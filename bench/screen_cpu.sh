#!/usr/bin/env bash
# CPU the program takes on one screen in a real window (Xvfb, software path): the title as it
# opens, or an early run (recorded headless with the ship moving in circles, then replayed in
# the window). Reads the process's utime+stime over SECONDS and prints one JSON line: percent
# of one core and the 1-minute load (the figure counts every thread of the process).
#   bench/screen_cpu.sh title|run [BUILD_DIR] [WxH] [SECONDS]
set -euo pipefail
screen=${1:?title or run}
build=${2:-build/release}
size=${3:-1280x720}
seconds=${4:-10}
game="$(realpath "$build")/korvanite"
[ -x "$game" ] || { echo "no $game: build the korvanite target first" >&2; exit 2; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

args=(--size "$size")
if [ "$screen" = run ]; then
  {
    printf 'frames 40\nkey press Enter\nframes 1\nconsole sv_cheats 1\nconsole god\n'
    printf 'key press Escape\nframes 1\n'
    for _ in $(seq 12); do
      for k in KeyD KeyS KeyA KeyW; do printf 'key down %s\nframes 50\nkey up %s\n' $k $k; done
    done
  } >"$dir/run.txt"
  "$game" --headless --script "$dir/run.txt" --seed 7 --size "$size" --data-dir "$dir/rec" \
    >/dev/null
  args=(--replay "$(ls "$dir"/rec/replays/run-*.kvreplay)")
fi
# The screen is larger than the window: no window manager, so nothing resizes it.
xvfb-run -a -s "-screen 0 4096x2304x24" "$game" "${args[@]}" --renderer cpu \
  --data-dir "$dir/play" >/dev/null 2>&1 &
wrapper=$!
pid=""
for _ in $(seq 50); do
  pid=$(pgrep -n -f "^$game .*--data-dir $dir/play" || true)
  [ -n "$pid" ] && break
  sleep 0.2
done
[ -n "$pid" ] || { echo "the program did not start" >&2; exit 1; }
sleep 6  # loading, and the replay's start
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
t0=$(ticks)
s0=$(date +%s.%N)
sleep "$seconds"
t1=$(ticks)
s1=$(date +%s.%N)
kill "$pid"
wait "$wrapper" || true
python3 -c "import sys; print('{\"screen\":\"$screen\",\"size\":\"$size\",\"cpu_percent\":%.1f,\"loadavg_1m\":%s}' % (100 * ($t1 - $t0) / $(getconf CLK_TCK) / ($s1 - $s0), open('/proc/loadavg').read().split()[0]))"
