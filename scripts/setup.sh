#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12, then fetches the fonts.
# Idempotent: when everything is present it only checks and returns.
#   scripts/setup.sh [PACKAGE...]   (more Debian packages, for the scripts that need them)
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git ca-certificates curl python3 openssl
  libsdl2-dev libx11-dev libfreetype-dev libharfbuzz-dev libpng-dev
  libsqlite3-dev libcurl4-openssl-dev nlohmann-json3-dev libsodium-dev
  libbrotli-dev libzip-dev libmpg123-dev libmp3lame-dev
  libgtest-dev libgmock-dev libbenchmark-dev minisign
  clang-14 libclang-rt-14-dev
  xvfb xauth
  libgl1-mesa-dri libegl1 libegl-mesa0  # Mesa's software GL: the GPU path's tests
  libcpp-httplib-dev libssl-dev libpq-dev  # the telemetry collector (server/)
  "$@"
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

scripts/fetch-fonts.sh
# The collector's database server, browser, chart library and browser driver.
server/scripts/setup.sh
