#!/usr/bin/env bash
# Installs what releases and the Linux package's checks need on Debian 12, on top of the
# Windows cross build's set-up: minisign, dpkg-dev (CPack's dependency lookup), the desktop
# entry and AppStream validators, lintian, and xprop for the window's class.
#   scripts/setup-release.sh [--linux]   (--linux: only what the Linux package needs)
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${1:-}" = "--linux" ] || scripts/setup-windows.sh
scripts/setup.sh minisign dpkg-dev fakeroot file desktop-file-utils appstream lintian x11-utils \
  shared-mime-info >/dev/null
