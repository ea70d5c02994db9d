#!/usr/bin/env bash
# Sets up the machine, builds everything under AddressSanitizer and UBSan, and runs every test.
# Without arguments it then runs the collector's end-to-end tests (server/tests/run.sh), the
# ten-minute soak (bench/soak.sh 10) and every fuzz target
# over its corpus and for a minute more (scripts/fuzz.sh); arguments go to ctest and skip them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan -j2 "$@"
if [ $# -eq 0 ]; then
  server/tests/run.sh build/asan
  bench/soak.sh "${KORV_SOAK_MINUTES:-10}" build/asan
  scripts/fuzz.sh
fi
