#!/usr/bin/env bash
# Installs what the Windows cross build and its Wine checks need on Debian 12:
# the mingw-w64 toolchain, NSIS, Wine, minisign and the source entries for `apt-get source`.
# Kept apart from setup.sh so that the Linux suite stays quick to set up.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null

PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
  nsis wine wine64 minisign dpkg-dev autoconf automake libtool make xz-utils
  xvfb xauth x11-utils imagemagick
)
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"

# Debian's deb822 list: give every `deb` entry its `deb-src` twin on the same mirror.
SOURCES=/etc/apt/sources.list.d/debian.sources
updated=0
if [ -f "$SOURCES" ] && ! grep -q '^Types:.*deb-src' "$SOURCES"; then
  echo "setup-windows: adding deb-src to $SOURCES"
  $SUDO sed -i 's/^Types: deb$/Types: deb deb-src/' "$SOURCES"
  $SUDO apt-get update -qq; updated=1
elif [ -f /etc/apt/sources.list ] && ! grep -q '^deb-src' /etc/apt/sources.list && [ ! -f "$SOURCES" ]; then
  echo "setup-windows: adding deb-src lines to /etc/apt/sources.list"
  grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $SUDO tee -a /etc/apt/sources.list >/dev/null
  $SUDO apt-get update -qq; updated=1
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup-windows: installing ${missing[*]}"
  [ "$updated" = 1 ] || $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
