#!/usr/bin/env bash
# Flash safety check: plays a late-game arena and a scripted sequence of the brightest events
# (hits down to a death, the shield, kills of many enemies at once) in the headless runner,
# measuring every drawn frame (runner `flash start` / `flash stop`), and prints one JSON line
# per scene. Exit 1 when any second has more than three flashes over a quarter of the screen.
#   bench/flash_check.sh [BUILD_DIR] [WxH]
set -euo pipefail
build=${1:-build/release}
size=${2:-1280x720}
game="$build/korvanite"
[ -x "$game" ] || { echo "no $game: build the korvanite target first" >&2; exit 2; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

start="frames 40
key press Enter
frames 2
test player 640 360
"

# Level 11 with the enemy cap, every buff, ship flying a square while firing round.
late="$start
test elapsed 200000
test buff all 600000
test fill 500
key down ArrowUp
key down KeyD
flash start
frames 120
key up KeyD
key down KeyS
key up ArrowUp
key down ArrowRight
frames 120
key up KeyS
key down KeyA
key up ArrowRight
key down ArrowDown
frames 120
key up KeyA
key down KeyW
key up ArrowDown
key down ArrowLeft
frames 120
flash stop
"

# Three hits to a death, then a new run: the shield deploying among a crowd, a ring of
# enemies killed in one shield pulse, and a multi-kill volley.
events="$start
test elapsed 60000
flash start
frames 30
test enemy chaser 640 360
frames 110
test enemy chaser 640 360
frames 110
test enemy chaser 640 360
frames 180
key press Enter
frames 30
test player 640 360
test buff all 600000
test enemy chaser 700 360
test enemy zigzag 580 360
test enemy tank 640 300
test enemy dasher 640 420
test enemy brute 700 420
test shield 3000
frames 60
test enemy chaser 690 360
test enemy chaser 590 360
test enemy chaser 640 310
test enemy chaser 640 410
frames 200
test enemy chaser 900 360
test enemy chaser 920 340
test enemy chaser 920 380
test enemy chaser 940 360
key down ArrowRight
frames 120
key up ArrowRight
flash stop
"

status=0
for scene in late events; do
  printf '%s' "${!scene}" >"$dir/$scene.txt"
  line=$("$game" --headless --seed 11 --size "$size" --data-dir "$dir/data-$scene" \
         --script "$dir/$scene.txt" | grep '"breaksRule"')
  echo "{\"scene\":\"$scene\",\"size\":\"$size\",\"result\":$line}"
  case $line in *'"breaksRule":true'*) status=1 ;; esac
done
exit $status
