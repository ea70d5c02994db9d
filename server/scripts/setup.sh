#!/usr/bin/env bash
# What the collector and its tests need on Debian 12: its libraries, PostgreSQL and Chromium
# (Debian packages), Chart.js for the dashboard and playwright-core for the browser tests
# (npm registry, into server/web/vendor and server/tests/node_modules; not committed).
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(libcpp-httplib-dev libssl-dev libpq-dev postgresql sqlite3 chromium nodejs npm curl
          python3 openssl)
missing=()
for p in "${PACKAGES[@]}"; do
  # nodejs from another repository brings its own npm.
  [ "$p" = npm ] && command -v npm >/dev/null && continue
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "collector setup: installing ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The packaged cluster is not used: the tests and the benchmarks start their own.

CHART_VERSION=4.5.1
vendor=web/vendor
if [ ! -s "$vendor/chart.umd.js" ] || ! grep -q "Chart.js v$CHART_VERSION" "$vendor/chart.umd.js"; then
  tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
  (cd "$tmp" && npm pack --silent "chart.js@$CHART_VERSION" >/dev/null)
  tar -xzf "$tmp"/chart.js-*.tgz -C "$tmp"
  mkdir -p "$vendor"
  cp "$tmp/package/dist/chart.umd.js" "$vendor/chart.umd.js"
  cp "$tmp/package/LICENSE.md" "$vendor/LICENSE-chart.js.md"
  echo "collector setup: Chart.js $CHART_VERSION in server/$vendor"
fi

want=$(node -p 'require("./tests/package.json").dependencies["playwright-core"]')
have=$(node -p 'try { require("./tests/node_modules/playwright-core/package.json").version } catch { "" }')
if [ "$want" != "$have" ]; then
  (cd tests && npm install --no-package-lock --no-audit --no-fund --silent)
fi
