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
# shellcheck source=bench/sql_served.bash
source "$root/bench/sql_served.bash"
sql_bench_postgres
trap sql_bench_stop_postgres EXIT
pin=()
[ -n "${VESK_BENCH_SERVER_CPUS:-}" ] && pin=(taskset -c "$VESK_BENCH_SERVER_CPUS")

run_case() {  # run_case BUDGET BYTES CALLS
  local budget="$1" bytes="$2" calls="$3" work port pid idle peak i
  work=$(mktemp -d /tmp/vesk-sql-large.XXXXXX)
  sql_bench_serve "$vesk" "$work" "SELECT 1 AS n" VESK_MAX_SERVER_BYTES="$budget" -- "${pin[@]}"
  pid=$sql_pid port=$sql_port
  local auth=("${sql_auth[@]}")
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
