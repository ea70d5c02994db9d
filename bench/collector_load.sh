#!/usr/bin/env bash
# Load and faults for the telemetry collector, on SQLite and on a PostgreSQL cluster of its
# own, over HTTPS on loopback only. Short and bounded: each phase runs SECONDS (default 10).
#   1. steady load: events acked per second, p50 and p99 latency;
#   2. the collector killed with SIGKILL mid-load, restarted: every acknowledged event stored;
#   3. (PostgreSQL) the database stopped for 3 s mid-load: 503 while away, 204 after, unaided.
# Usage: bench/collector_load.sh [BUILD_DIR] [SECONDS] [CONCURRENCY]   (default build/release 10 16)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/release}")
secs=${2:-10}
conc=${3:-16}
[ -x "$build/korvanite-collector" ] || { echo "build $build/korvanite-collector first" >&2; exit 1; }
source server/tests/lib.sh
work=$(mktemp -d)
collector_pid=""
trap '[ -n "$collector_pid" ] && kill "$collector_pid" 2>/dev/null; cleanup_servers; rm -rf "$work"' EXIT
make_ca "$work"
start_pg
export NODE_EXTRA_CA_CERTS="$work/ca.crt" ASAN_OPTIONS=detect_leaks=0
token=$(openssl rand -hex 24)

# start DB: the collector in the background; sets collector_pid and base.
start() {
  : > "$work/port"
  KORV_COLLECTOR_ADMIN_TOKEN=$token "$build/korvanite-collector" --db "$1" --listen 127.0.0.1:0 \
    --cert "$work/server.crt" --key "$work/server.key" --rate-install 0 --rate-address 0 --threads 32 \
    > "$work/port" 2>> "$work/collector.log" &
  collector_pid=$!
  for _ in $(seq 100); do grep -q PORT "$work/port" && break; sleep 0.1; done
  base="https://127.0.0.1:$(sed -n 's/PORT //p' "$work/port")"
}
stop() { kill "$collector_pid" 2>/dev/null || true; wait "$collector_pid" 2>/dev/null || true; collector_pid=""; }
load() { node bench/collector_load.mjs "$base/korvanite/telemetry/v1/events" "$secs" "$conc" "$@"; }
# missing FILE: how many installIds of FILE the collector does not hold.
missing() {
  curl -fsS --cacert "$work/ca.crt" -c "$work/cookies" -d "token=$token" "$base/dashboard/login" -o /dev/null
  curl -fsS --cacert "$work/ca.crt" -b "$work/cookies" "$base/dashboard/export.csv" | cut -d, -f5 | sort > "$work/held"
  sort "$1" | comm -23 - "$work/held" | grep -c . || true
}

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), ${secs} s a phase, $conc posters"
for db in sqlite postgresql; do
  url="$work/events.db"; [ "$db" = postgresql ] && url=$PG_URL
  start "$url"
  echo "$db steady: $(load)"
  # SIGKILL halfway through a phase; whatever was acknowledged must be there after a restart.
  (sleep $((secs / 2)); kill -KILL "$collector_pid") &
  echo "$db killed mid-load: $(load "$work/acked") (load average $(cut -d' ' -f1 /proc/loadavg))"
  wait "$collector_pid" 2>/dev/null || true
  start "$url"
  echo "$db acknowledged but lost after SIGKILL: $(missing "$work/acked") of $(wc -l < "$work/acked")"
  if [ "$db" = postgresql ]; then
    (sleep $((secs / 3)); $PG_CTL -m fast stop >/dev/null; sleep 3; $PG_CTL start >/dev/null) &
    restarter=$!
    echo "$db stopped for 3 s mid-load: $(load "$work/acked")"
    wait "$restarter"
    echo "$db after the restart: $(secs=2 load)"
  fi
  stop
done
