#!/usr/bin/env bash
# Sets up the machine, builds everything under AddressSanitizer and UBSan, runs every test,
# then every fuzz target over its corpus and for a minute more (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan -j2 "$@"
scripts/fuzz.sh
