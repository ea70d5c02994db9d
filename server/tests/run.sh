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

work=$(mktemp -d)
pgdir=$(mktemp -d)
pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
as_pg() { if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
pg_ctl_cmd="$pgbin/pg_ctl -D $pgdir/data -l $pgdir/log -w -t 30"
[ "$(id -u)" = 0 ] && pg_ctl_cmd="runuser -u postgres -- $pg_ctl_cmd"
cleanup() {
  if [ -f "$pgdir/data/postmaster.pid" ]; then $pg_ctl_cmd -m immediate stop >/dev/null 2>&1 || true; fi
  rm -rf "$work" "$pgdir"
}
trap cleanup EXIT

# The throw-away CA and the collector's certificate for 127.0.0.1.
(
  cd "$work"
  ec="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
  printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > ext.cnf
  openssl req -x509 $ec -keyout ca.key -out ca.crt -days 2 -subj '/CN=Collector test CA'
  openssl req $ec -keyout server.key -out server.csr -subj '/CN=localhost'
  openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out server.crt -days 2 -extfile ext.cnf
) >/dev/null 2>&1

# PostgreSQL: its own cluster, listening only on a socket in its folder.
[ "$(id -u)" = 0 ] && chown postgres "$pgdir"
as_pg "$pgbin/initdb" -D "$pgdir/data" -U korv -A trust --no-sync >/dev/null
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf "port = %s\nlisten_addresses = ''\nunix_socket_directories = '%s'\nfsync = on\n" "$port" "$pgdir" \
  >> "$pgdir/data/postgresql.conf"
$pg_ctl_cmd start >/dev/null
pgurl="postgresql://korv@/postgres?host=$pgdir&port=$port"

export KORV_COLLECTOR="$build/korvanite-collector" KORV_GAME="$build/korvanite"
export KORV_CERT="$work/server.crt" KORV_KEY="$work/server.key" KORV_CA="$work/ca.crt"
export NODE_EXTRA_CA_CERTS="$work/ca.crt" ASAN_OPTIONS=detect_leaks=0
status=0
for db in sqlite postgresql; do
  echo "== collector tests on $db"
  url=sqlite; pgctl=""
  [ "$db" = postgresql ] && url=$pgurl && pgctl=$pg_ctl_cmd
  KORV_TEST_DB=$url KORV_PG_CTL=$pgctl KORV_SHOTS="$build/collector-shots/$db" \
    timeout 900 node --test --test-concurrency=1 ${KORV_COLLECTOR_TESTS:-server/tests/api.test.mjs server/tests/game.test.mjs} \
    || status=1
done
exit $status
