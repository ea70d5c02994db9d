#!/usr/bin/env bash
# Fetches the game's fonts (TTF) from the npm registry into assets/fonts/ (not committed).
set -euo pipefail
cd "$(dirname "$0")/.."
dest=assets/fonts
mkdir -p "$dest"
want=(Orbitron_500Medium Orbitron_700Bold Exo2_500Medium Exo2_600SemiBold Exo2_700Bold
      ShareTechMono_400Regular)  # the last is the console's face
# The arrow face: the game's fonts have no arrows (Bitstream Vera licence: free to embed).
arrows=DejaVuSans-Bold
want+=("$arrows")
have=1
for f in "${want[@]}"; do [ -s "$dest/$f.ttf" ] || have=0; done
[ "$have" = 1 ] && exit 0

tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
for pkg in @expo-google-fonts%2forbitron @expo-google-fonts%2fexo-2 \
    @expo-google-fonts%2fshare-tech-mono dejavu-fonts-ttf; do
  meta=$(curl -fsSL "https://registry.npmjs.org/$pkg/latest")
  url=$(printf '%s' "$meta" | python3 -c 'import json,sys; print(json.load(sys.stdin)["dist"]["tarball"])')
  dir="$tmp/${pkg##*%2f}"
  curl -fsSL "$url" -o "$dir.tgz"
  mkdir -p "$dir" && tar -xzf "$dir.tgz" -C "$dir"
done
for f in "${want[@]}"; do
  src=$(find "$tmp" -name "$f.ttf" | head -n 1)
  [ -n "$src" ] || { echo "fetch-fonts: $f.ttf not found in the npm packages" >&2; exit 1; }
  cp "$src" "$dest/$f.ttf"
done
echo "fetch-fonts: fonts in $dest"
