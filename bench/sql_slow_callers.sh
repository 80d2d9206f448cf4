#!/usr/bin/env bash
# Callers that trickle large bodies beside another caller's large SQL results, on the release
# `vesk serve` (jemalloc) over a PostgreSQL of scripts/services.sh (or VESK_TEST_POSTGRES_URL).
# A fresh server at BUDGET; SLOW connections each send the head of a POST to
# /connectors/sql/query declaring DECLARED bytes, then one KiB of it every TRICKLE_MS;
# meanwhile another caller makes CALLS calls, one after another, of SELECT repeat('x', BYTES).
# Prints each call's status, time and answer size (or the start of its detail), the server's
# idle and peak resident size, and how many of the calls answered 200.
#   BUDGET (256MiB)  SLOW (16)  DECLARED (33554432)  BYTES (8388608)  CALLS (10)  TRICKLE_MS (1000)
#   VESK_BENCH_BUILD (build/bench)  VESK_BENCH_SERVER_CPUS (taskset list for the server)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
vesk="${VESK_BENCH_BUILD:-$root/build/bench}/app/vesk"
[ -x "$vesk" ] || { echo "missing $vesk (build the bench tree first)" >&2; exit 1; }
budget="${BUDGET:-256MiB}" slow="${SLOW:-16}" declared="${DECLARED:-33554432}"
bytes="${BYTES:-8388608}" calls="${CALLS:-10}" trickle_ms="${TRICKLE_MS:-1000}"
# shellcheck source=bench/sql_served.bash
source "$root/bench/sql_served.bash"
sql_bench_postgres
pin=()
[ -n "${VESK_BENCH_SERVER_CPUS:-}" ] && pin=(taskset -c "$VESK_BENCH_SERVER_CPUS")

work=$(mktemp -d /tmp/vesk-sql-slow.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap 'cleanup; sql_bench_stop_postgres' EXIT
sql_bench_serve "$vesk" "$work" "SELECT 1 AS n" VESK_MAX_SERVER_BYTES="$budget" -- "${pin[@]}"
server=$sql_pid port=$sql_port
pids+=("$server")
auth=("${sql_auth[@]}")
sleep 1
idle=$(kib "$server" VmRSS)

# The slow callers: one process holding every connection, so that each trickles on its own clock.
python3 - "$port" "$sql_key" "$sql_token" "$slow" "$declared" "$trickle_ms" >"$work/slow.log" 2>&1 <<'PY' &
import socket, sys, time
port, key, token, count, declared, trickle_ms = sys.argv[1], sys.argv[2], sys.argv[3], *map(int, sys.argv[4:])
head = (f"POST /connectors/sql/query HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Api-Key: {key}\r\n"
        f"Authorization: Bearer {token}\r\nContent-Type: application/json\r\nContent-Length: {declared}\r\n\r\n")
connections = []
for _ in range(count):
    s = socket.create_connection(("127.0.0.1", int(port)))
    s.sendall(head.encode() + b'{"query": "' + b"x" * 1000)
    connections.append(s)
print(f"{len(connections)} slow callers open", flush=True)
while True:
    time.sleep(trickle_ms / 1000)
    for s in connections:
        try:
            s.sendall(b"x" * 1024)
        except OSError as error:
            print("a slow caller was cut off:", error, flush=True)
            connections.remove(s)
PY
pids+=($!)
for _ in $(seq 50); do grep -q "slow callers open" "$work/slow.log" 2>/dev/null && break; sleep 0.1; done
sleep 1
echo 5 > "/proc/$server/clear_refs" 2>/dev/null || true
served=0
for i in $(seq "$calls"); do
  read -r status seconds size < <(curl -s -o "$work/body" -w '%{http_code} %{time_total} %{size_download}\n' "${auth[@]}" \
    -d "{\"query\":\"SELECT repeat('x', $bytes) AS v\"}" "http://127.0.0.1:$port/connectors/sql/query")
  if [ "$status" = 200 ]; then
    served=$((served + 1))
    printf '  call %2d: 200 in %ss, %s bytes\n' "$i" "$seconds" "$size"
  else
    printf '  call %2d: %s in %ss: %s\n' "$i" "$status" "$seconds" "$(head -c 200 "$work/body")"
  fi
done
peak=$(kib "$server" VmHWM)
printf 'budget %s, %s slow callers declaring %s bytes each: %d of %d calls of a %s-byte value answered 200; idle %d MB, peak %d MB\n' \
  "$budget" "$slow" "$declared" "$served" "$calls" "$bytes" $((idle / 1000)) $((peak / 1000))
cat "$work/slow.log"
