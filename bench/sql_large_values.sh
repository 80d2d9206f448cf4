#!/usr/bin/env bash
# The SQL plug-in's large values on the release `vesk serve` (jemalloc) over a PostgreSQL
# of scripts/services.sh (or VESK_TEST_POSTGRES_URL): for each case a fresh server at the
# given budget, its idle resident size, CALLS calls at once of SELECT repeat('x', BYTES),
# every answer's status, time, Retry-After and the start of its detail, and the server's
# peak resident size (VmHWM). Then one small call on the same server, to show it serves on.
#   CASES ("1GiB:100000000:10  256MiB:10000000:1 ...")  budget:value bytes:calls at once
#   VESK_BENCH_BUILD (build/bench)  VESK_BENCH_SERVER_CPUS (taskset list for the server)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
vesk="${VESK_BENCH_BUILD:-$root/build/bench}/app/vesk"
[ -x "$vesk" ] || { echo "missing $vesk (build the bench tree first)" >&2; exit 1; }
cases="${CASES:-1GiB:100000000:10 256MiB:10000000:1 256MiB:20000000:1 256MiB:40000000:1 256MiB:60000000:1 256MiB:80000000:1 256MiB:120000000:1}"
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

run_case() {  # run_case BUDGET BYTES CALLS
  local budget="$1" bytes="$2" calls="$3" work port key token pid idle peak i
  work=$(mktemp -d /tmp/vesk-sql-large.XXXXXX)
  mkdir -p "$work/data"
  key=$("$vesk" client create bench --data-dir="$work/data" | head -1)
  token=$("$vesk" user create ada@example.com --client-key "$key" --data-dir="$work/data" | sed -n 's/.*token=//p' | head -1)
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  env -i PATH="$PATH" HOME="$HOME" VESK_API_URL="http://127.0.0.1:$port" VESK_MAX_SERVER_BYTES="$budget" \
    "${pin[@]}" "$vesk" serve --host 127.0.0.1 --port "$port" --data-dir="$work/data" >"$work/serve.log" 2>&1 &
  pid=$!
  for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done
  local auth=(-H "X-Api-Key: $key" -H "Authorization: Bearer $token" -H "Content-Type: application/json")
  curl -s -o /dev/null "${auth[@]}" -d "{\"auth_type\":\"custom\",\"configuration\":{\"url\":\"$VESK_TEST_POSTGRES_URL\"}}" \
    "http://127.0.0.1:$port/connectors/sql/integrations"
  curl -s -o /dev/null "${auth[@]}" -d '{"query":"SELECT 1 AS n"}' "http://127.0.0.1:$port/connectors/sql/query"
  sleep 1
  idle=$(kib "$pid" VmRSS)
  echo 5 > "/proc/$pid/clear_refs" 2>/dev/null || true
  local callers=()
  for i in $(seq "$calls"); do
    curl -s -D "$work/head.$i" -o "$work/body.$i" -w '%{http_code} %{time_total}s\n' "${auth[@]}" \
      -d "{\"query\":\"SELECT repeat('x', $bytes) AS v\"}" "http://127.0.0.1:$port/connectors/sql/query" >"$work/status.$i" &
    callers+=($!)
  done
  wait "${callers[@]}"
  peak=$(kib "$pid" VmHWM)
  local after
  after=$(curl -s -w ' %{http_code}' "${auth[@]}" -d '{"query":"SELECT 1 AS n"}' "http://127.0.0.1:$port/connectors/sql/query")
  printf 'budget %s, %s calls of a %s-byte value: idle %d MB, peak %d MB (%d MB above idle); a small call after: %s\n' \
    "$budget" "$calls" "$bytes" $((idle / 1000)) $((peak / 1000)) $(((peak - idle) / 1000)) "${after##* }"
  for i in $(seq "$calls"); do
    local retry detail
    retry=$(grep -i '^retry-after' "$work/head.$i" | tr -d '\r' || true)
    detail=$(head -c 300 "$work/body.$i" | python3 -c 'import json,sys
t=sys.stdin.read()
try: print(json.loads(t).get("detail","(answer)")[:110])
except Exception: print("(" + str(len(t)) + " bytes of answer)")' 2>/dev/null || echo "(answer)")
    printf '  %s %s %s\n' "$(cat "$work/status.$i")" "${retry:-no Retry-After}" "$detail"
  done
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -n "${KEEP_LOGS:-}" ] && cp "$work/serve.log" "$KEEP_LOGS.$budget.$bytes.log"
  rm -rf "$work"
}

for c in $cases; do
  IFS=: read -r budget bytes calls <<<"$c"
  run_case "$budget" "$bytes" "$calls"
done
