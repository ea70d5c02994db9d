#!/usr/bin/env bash
# Draws the store screenshots with the program's headless runner (1280 x 720, seed 7) into
# this folder; the metainfo points at their copies beside each release.
#   packaging/screenshots/make.sh PROGRAM
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: packaging/screenshots/make.sh PROGRAM" >&2; exit 2; }
HERE="$(cd "$(dirname "$0")" && pwd)"
DATA="$(mktemp -d)"
trap 'rm -rf "$DATA"' EXIT
for shot in title play; do
  sed "s|@OUT@|$HERE|" "$HERE/$shot.txt" |
    "$1" --headless --seed 7 --size 1280x720 --data-dir "$DATA/$shot" --script - >/dev/null
  echo "$HERE/$shot.png"
done
