# Starts the servers the tests talk to on free loopback ports in a temporary folder,
# exports their addresses and stops them again on exit.
# shellcheck shell=bash

VESK_SERVICES_DIR=""
VESK_SERVICE_PIDS=()

vesk_free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

vesk_wait_for() {  # vesk_wait_for NAME COMMAND...
  local name="$1"
  shift
  for _ in $(seq 1 100); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.2
  done
  echo "$name did not start; its log:" >&2
  cat "$VESK_SERVICES_DIR/$name.log" >&2 || true
  return 1
}

vesk_stop_services() {
  local pid
  for pid in "${VESK_SERVICE_PIDS[@]:-}"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
  if [ -n "${VESK_PG_DATA:-}" ] && [ -d "$VESK_PG_DATA" ]; then
    runuser -u postgres -- "$VESK_PG_BIN/pg_ctl" -D "$VESK_PG_DATA" -m immediate stop >/dev/null 2>&1 || true
  fi
  for pid in "${VESK_SERVICE_PIDS[@]:-}"; do
    [ -n "$pid" ] && wait "$pid" 2>/dev/null || true
  done
  [ -n "$VESK_SERVICES_DIR" ] && rm -rf "$VESK_SERVICES_DIR"
}

vesk_start_redis() {
  local port
  port=$(vesk_free_port)
  mkdir -p "$VESK_SERVICES_DIR/redis"
  redis-server --port "$port" --bind 127.0.0.1 --dir "$VESK_SERVICES_DIR/redis" --save "" \
    --appendonly no --daemonize no > "$VESK_SERVICES_DIR/redis.log" 2>&1 &
  VESK_SERVICE_PIDS+=("$!")
  vesk_wait_for redis redis-cli -p "$port" ping
  export VESK_TEST_REDIS_URL="redis://127.0.0.1:$port/0"
  echo "redis on $VESK_TEST_REDIS_URL" >&2
}

vesk_start_postgres() {
  local port
  port=$(vesk_free_port)
  VESK_PG_BIN=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
  VESK_PG_DATA="$VESK_SERVICES_DIR/postgres"
  mkdir -p "$VESK_PG_DATA" "$VESK_SERVICES_DIR/pg-run"
  chown postgres "$VESK_PG_DATA" "$VESK_SERVICES_DIR/pg-run"
  chmod 755 "$VESK_SERVICES_DIR"
  # Logins over TCP must prove the password, as on a real server: tests of refused logins depend on it.
  # Only the server's own socket (used below to set the password) is trusted.
  runuser -u postgres -- "$VESK_PG_BIN/initdb" -D "$VESK_PG_DATA" --auth-local=trust --auth-host=scram-sha-256 \
    -U postgres > "$VESK_SERVICES_DIR/postgres.log" 2>&1
  runuser -u postgres -- "$VESK_PG_BIN/pg_ctl" -D "$VESK_PG_DATA" -w -l "$VESK_SERVICES_DIR/pg-run/postgres.log" \
    -o "-p $port -k $VESK_SERVICES_DIR/pg-run -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=300" start >/dev/null
  psql -h "$VESK_SERVICES_DIR/pg-run" -p "$port" -U postgres -c "ALTER USER postgres PASSWORD 'vesk-test'" >/dev/null
  psql -h "$VESK_SERVICES_DIR/pg-run" -p "$port" -U postgres -c "CREATE DATABASE vesk_test" >/dev/null
  export VESK_TEST_POSTGRES_URL="postgresql://postgres:vesk-test@127.0.0.1:$port/vesk_test"
  echo "postgres on 127.0.0.1:$port" >&2
}

vesk_start_mariadb() {
  local port
  port=$(vesk_free_port)
  local dir="$VESK_SERVICES_DIR/mariadb"
  mkdir -p "$dir/data"
  chown -R mysql "$dir"
  # mktemp makes the folder 0700; the server runs as mysql and must reach its datadir.
  chmod 755 "$VESK_SERVICES_DIR"
  mariadb-install-db --no-defaults --user=mysql --datadir="$dir/data" --auth-root-authentication-method=normal \
    > "$VESK_SERVICES_DIR/mariadb.log" 2>&1
  mariadbd --no-defaults --user=mysql --datadir="$dir/data" --port="$port" --bind-address=127.0.0.1 \
    --socket="$dir/mysqld.sock" --skip-name-resolve --innodb-flush-log-at-trx-commit=0 \
    >> "$VESK_SERVICES_DIR/mariadb.log" 2>&1 &
  VESK_SERVICE_PIDS+=("$!")
  vesk_wait_for mariadb mariadb --no-defaults -h 127.0.0.1 -P "$port" -u root -e "SELECT 1"
  mariadb --no-defaults -h 127.0.0.1 -P "$port" -u root -e \
    "CREATE DATABASE vesk_test; CREATE USER 'vesk'@'%' IDENTIFIED BY 'vesk-test'; GRANT ALL ON *.* TO 'vesk'@'%'; FLUSH PRIVILEGES;"
  export VESK_TEST_MYSQL_URL="mysql://vesk:vesk-test@127.0.0.1:$port/vesk_test"
  echo "mariadb on 127.0.0.1:$port" >&2
}

vesk_start_services() {
  VESK_SERVICES_DIR=$(mktemp -d /tmp/vesk-services.XXXXXX)
  trap vesk_stop_services EXIT
  vesk_start_redis
  vesk_start_postgres
  vesk_start_mariadb
  export VESK_TEST_REQUIRE_SERVICES=1
}
