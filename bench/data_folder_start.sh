#!/usr/bin/env bash
# A data folder's first start beside a command, and a --config line of 10 MiB. Prints:
# - of RACE_BEFORE runs of a refused `vesk client create` (a bad VESK_SECRET_KEY) started
#   1-3 ms before `vesk serve` on a new folder, in how many the server's store was removed
#   (missing, or open only as a deleted file) or the server did not serve;
# - of RACE_AFTER rounds of `vesk client create` 0-20 ms after `vesk serve` on a new folder, in
#   how many the server served and took the printed key;
# - for a --config file whose one line holds a 10 MiB name: the time until the server listens,
#   its peak resident size then (VmHWM) and the length of the warning's line.
# Needs a tree with the app (scripts/bench sets VESK_BENCH_BUILD).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${VESK_BENCH_BUILD:-$ROOT/build/bench}"
VESK="${VESK_BINARY:-$BUILD/app/vesk}"
RACE_BEFORE="${RACE_BEFORE:-40}"
RACE_AFTER="${RACE_AFTER:-20}"
[ -x "$VESK" ] || { echo "missing $VESK: build the app first (scripts/bench)" >&2; exit 1; }

export VESK_DATABASE_URL= VESK_SECRET_KEY= VESK_REDIS_URL= VESK_HTTP_THREADS=4
# $workdir, $server_pid, served_port (of $workdir/serve.err) and kib; each round's folder is
# one of its own below $workdir.
source "$ROOT/bench/served_vesk.bash"

stop_server() {
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
}

# Whether the server on port $1 takes client key $2 (a known key without a token is told so).
takes_key() {
  curl -s -H "X-Api-Key: $2" "http://127.0.0.1:$1/connectors/sql/integration-exists" | grep -q "user token is missing"
}

lost=0
for round in $(seq 1 "$RACE_BEFORE"); do
  data="$workdir/before$round"
  VESK_SECRET_KEY=not-a-key "$VESK" client create early --data-dir "$data" >/dev/null 2>&1 &
  command_pid=$!
  sleep "0.00$((1 + round % 3))"
  "$VESK" serve --host 127.0.0.1 --port 0 --data-dir "$data" 2> "$workdir/serve.err" &
  server_pid=$!
  wait "$command_pid" || true
  port="$(served_port || true)"
  if [ -z "$port" ] || [ ! -e "$data/vesk.db" ] || \
     ls -l "/proc/$server_pid/fd" 2>/dev/null | grep -q 'vesk.db.*(deleted)'; then
    lost=$((lost + 1))
  fi
  stop_server
done
echo "refused command 1-3 ms before the server: store removed or no serving in $lost of $RACE_BEFORE runs"

served=0
for round in $(seq 1 "$RACE_AFTER"); do
  data="$workdir/after$round"
  "$VESK" serve --host 127.0.0.1 --port 0 --data-dir "$data" 2> "$workdir/serve.err" &
  server_pid=$!
  sleep "$(printf '0.%03d' $((round % 21)))"
  key="$("$VESK" client create late --data-dir "$data" 2>/dev/null || true)"
  port="$(served_port || true)"
  if [ -n "$port" ] && [ -n "$key" ] && kill -0 "$server_pid" 2>/dev/null && takes_key "$port" "$key"; then
    served=$((served + 1))
  fi
  stop_server
done
echo "command 0-20 ms after the server: served and took the printed key in $served of $RACE_AFTER rounds"

config="$workdir/long.env"
{ printf 'VESK_'; head -c $((10 * 1024 * 1024)) /dev/zero | tr '\0' 'X'; printf '=a value\n'; } > "$config"
started="$(date +%s.%N)"
"$VESK" serve --host 127.0.0.1 --port 0 --data-dir "$workdir/long" --config "$config" 2> "$workdir/serve.err" &
server_pid=$!
port="$(served_port || true)"
listened="$(date +%s.%N)"
peak="$(kib "$server_pid" VmHWM)"
warning="$(grep -m1 'no setting has the name' "$workdir/serve.err" | wc -c)"
stop_server
printf '10 MiB --config name: listening %s after %.2f s, peak resident %d MB, warning line %d characters\n' \
  "${port:+(port $port)}" "$(echo "$listened - $started" | bc -l)" $((peak / 1024)) "$warning"
