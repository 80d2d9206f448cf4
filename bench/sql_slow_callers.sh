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
if [ -z "${VESK_TEST_POSTGRES_URL:-}" ]; then
  # shellcheck source=/dev/null
  source "$root/scripts/lib.sh"
  # shellcheck source=/dev/null
  source "$root/scripts/services.sh"
  VESK_SERVICES_DIR=$(mktemp -d /tmp/vesk-services.XXXXXX)
  trap vesk_stop_services EXIT
  vesk_start_postgres
fi
pin=()
[ -n "${VESK_BENCH_SERVER_CPUS:-}" ] && pin=(taskset -c "$VESK_BENCH_SERVER_CPUS")
kib() { awk -v f="$2" '$1 == f":" { print $2 }' "/proc/$1/status"; }

work=$(mktemp -d /tmp/vesk-sql-slow.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap 'cleanup; [ -n "${VESK_SERVICES_DIR:-}" ] && vesk_stop_services' EXIT
mkdir -p "$work/data"
key=$("$vesk" client create bench --data-dir="$work/data" | head -1)
token=$("$vesk" user create ada@example.com --client-key "$key" --data-dir="$work/data" | sed -n 's/.*token=//p' | head -1)
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
env -i PATH="$PATH" HOME="$HOME" VESK_API_URL="http://127.0.0.1:$port" VESK_MAX_SERVER_BYTES="$budget" \
  "${pin[@]}" "$vesk" serve --host 127.0.0.1 --port "$port" --data-dir="$work/data" >"$work/serve.log" 2>&1 &
server=$!
pids+=("$server")
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done
auth=(-H "X-Api-Key: $key" -H "Authorization: Bearer $token" -H "Content-Type: application/json")
curl -s -o /dev/null "${auth[@]}" -d "{\"auth_type\":\"custom\",\"configuration\":{\"url\":\"$VESK_TEST_POSTGRES_URL\"}}" \
  "http://127.0.0.1:$port/connectors/sql/integrations"
curl -s -o /dev/null "${auth[@]}" -d '{"query":"SELECT 1 AS n"}' "http://127.0.0.1:$port/connectors/sql/query"
sleep 1
idle=$(kib "$server" VmRSS)

# The slow callers: one process holding every connection, so that each trickles on its own clock.
python3 - "$port" "$key" "$token" "$slow" "$declared" "$trickle_ms" >"$work/slow.log" 2>&1 <<'PY' &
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
