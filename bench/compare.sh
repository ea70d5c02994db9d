#!/bin/sh
# Our benchmarks beside the reference page, in one session so the ratios share the machine's
# load: ROUNDS rounds (default 3), each running the reference canvas page, anchor_scene in the
# window at 1280x720, 1920x1080 and 1920x1080 at pixel ratio 2, and startup; then late_game
# once. Prints one labelled JSON line per run. Needs a release build, chromium and node; runs
# itself under Xvfb when there is no display.
#
#   bench/compare.sh REFERENCE_DIR    # the reference-canvas folder (copied, never written)
set -eu
if [ $# -ne 1 ]; then
  echo "usage: bench/compare.sh REFERENCE_DIR" >&2
  exit 2
fi
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 3840x2160x24" "$0" "$@"
fi
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build/release/bench
ref=$(mktemp -d)
trap 'rm -rf "$ref"' EXIT
cp -r "$1"/. "$ref"
(cd "$ref" && npm ci --silent >/dev/null 2>&1)
label() { sed "s/^{/{\"bench\":\"$1\",/"; }
for round in $(seq "${ROUNDS:-3}"); do
  (cd "$ref" && node run.mjs --renderer=canvas --phases=sync 2>/dev/null) | label reference_canvas
  "$bin/anchor_scene" --window | label anchor_1280x720
  "$bin/anchor_scene" --window --size 1920x1080 | label anchor_1920x1080
  "$bin/anchor_scene" --window --size 1920x1080 --pixel-ratio 2 | label anchor_3840x2160
  "$bin/anchor_scene" --window --threads 1 | label anchor_1280x720_1thread
  "$bin/startup" --runs 5 2>/dev/null | label startup
done
"$bin/late_game" --seconds "${LATE_SECONDS:-60}" 2>/dev/null | grep '^{' | label late_game
