#!/usr/bin/env bash
# Sets up the machine, builds the game (release) and starts it. Extra arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target korvanite
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'MSG'
No display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so the game window cannot open.
Run it on a desktop session, or under a virtual display:
    xvfb-run -a -s "-screen 0 1920x1080x24" build/release/korvanite
or drive it without a window through the headless runner:
    build/release/korvanite --headless --script FILE
MSG
  exit 1
fi
exec build/release/korvanite "$@"
