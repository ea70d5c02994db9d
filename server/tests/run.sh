#!/usr/bin/env bash
# The collector's end-to-end tests, once on SQLite and once on a PostgreSQL server of their
# own (a throw-away cluster on a private socket), over HTTPS with a throw-away CA; the real
# game posts to it and the dashboard is opened in headless Chromium. Everything is stopped
# and removed at the end, also on failure. Loopback only.
# Usage: server/tests/run.sh [BUILD_DIR]   (default build/asan, with korvanite and
# korvanite-collector built). Screenshots go to BUILD_DIR/collector-shots/. KORV_COLLECTOR_TESTS
# names other test files.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build/asan}")
server/scripts/setup.sh
for b in korvanite-collector korvanite; do
  [ -x "$build/$b" ] || { echo "collector tests: build $build/$b first" >&2; exit 1; }
done

source server/tests/lib.sh
work=$(mktemp -d)
trap 'cleanup_servers; rm -rf "$work"' EXIT
make_ca "$work"
start_pg

export KORV_COLLECTOR="$build/korvanite-collector" KORV_GAME="$build/korvanite"
export KORV_CERT="$work/server.crt" KORV_KEY="$work/server.key" KORV_CA="$work/ca.crt"
export NODE_EXTRA_CA_CERTS="$work/ca.crt" ASAN_OPTIONS=detect_leaks=0
# The tests' databases, game data folders and browser profiles go with the rest.
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
status=0
for db in sqlite postgresql; do
  echo "== collector tests on $db"
  url=sqlite; pgctl=""
  [ "$db" = postgresql ] && url=$PG_URL && pgctl=$PG_CTL
  KORV_TEST_DB=$url KORV_PG_CTL=$pgctl KORV_SHOTS="$build/collector-shots/$db" \
    timeout 900 node --test --test-concurrency=1 ${KORV_COLLECTOR_TESTS:-server/tests/api.test.mjs server/tests/game.test.mjs} \
    || status=1
done
exit $status
