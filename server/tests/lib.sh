# Shared by server/tests/run.sh and bench/collector_load.sh (sourced): a throw-away CA and a
# PostgreSQL cluster of our own on a private socket. Call cleanup_servers from an EXIT trap.

# make_ca DIR: DIR/ca.crt and DIR/server.{crt,key} for 127.0.0.1.
make_ca() {
  (
    cd "$1"
    ec="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
    printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > ext.cnf
    openssl req -x509 $ec -keyout ca.key -out ca.crt -days 2 -subj '/CN=Collector test CA'
    openssl req $ec -keyout server.key -out server.csr -subj '/CN=localhost'
    openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out server.crt -days 2 -extfile ext.cnf
  ) >/dev/null 2>&1
}

# start_pg: a cluster in a new temp folder, as the postgres user when root; sets PG_DIR,
# PG_URL and PG_CTL (the pg_ctl command line for that cluster, for "stop" and "start").
start_pg() {
  PG_DIR=$(mktemp -d)
  local bin port as=""
  bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
  PG_CTL="$bin/pg_ctl -D $PG_DIR/data -l $PG_DIR/log -w -t 30"
  if [ "$(id -u)" = 0 ]; then
    chown postgres "$PG_DIR"
    as="runuser -u postgres --"
    PG_CTL="$as $PG_CTL"
  fi
  $as "$bin/initdb" -D "$PG_DIR/data" -U korv -A trust --no-sync >/dev/null
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  printf "port = %s\nlisten_addresses = ''\nunix_socket_directories = '%s'\n" "$port" "$PG_DIR" \
    >> "$PG_DIR/data/postgresql.conf"
  $PG_CTL start >/dev/null
  PG_URL="postgresql://korv@/postgres?host=$PG_DIR&port=$port"
}

cleanup_servers() {
  if [ -n "${PG_DIR:-}" ]; then
    if [ -f "$PG_DIR/data/postmaster.pid" ]; then $PG_CTL -m immediate stop >/dev/null 2>&1 || true; fi
    rm -rf "$PG_DIR"
  fi
}
