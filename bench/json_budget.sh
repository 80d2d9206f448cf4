#!/usr/bin/env bash
# Hostile JSON bodies against `vesk serve`: 32 MiB of {"jsonrpc":"2.0","id":1,"method":
# "ping","params":{"x":[{},{},...]}} to an MCP endpoint (no key, as any caller may send)
# and to a plug-in route (with a valid key), one at a time and 16 at once. Prints, per
# case, the answers' statuses, the slowest answer, the status of a second request on
# each connection, the server's peak resident growth over its idle size (VmHWM reset
# before each case) and what stays resident afterwards.
# Needs a release tree with the app (scripts/bench sets VESK_BENCH_BUILD).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${VESK_BENCH_BUILD:-$ROOT/build/bench}"
VESK="${VESK_BINARY:-$BUILD/app/vesk}"
MIB="${JSON_BUDGET_MIB:-32}"
[ -x "$VESK" ] || { echo "missing $VESK: build the app first (scripts/bench)" >&2; exit 1; }

source "$ROOT/bench/served_vesk.bash"
VESK_LOG_LEVEL=info "$VESK" serve --host 127.0.0.1 --port 0 --data-dir "$workdir" 2> "$workdir/serve.err" &
server_pid=$!
port="$(served_port)"

# case NAME PATH COUNT HEADERS...
run_case() {
  local name="$1" path="$2" count="$3"
  shift 3
  sleep 1
  echo 5 > "/proc/$server_pid/clear_refs"  # VmHWM starts again from VmRSS
  local idle result peak after
  idle="$(kib "$server_pid" VmRSS)"
  result="$(node "$ROOT/bench/json_budget_client.mjs" "$port" "$path" "$count" "$MIB" "$@")"
  peak="$(kib "$server_pid" VmHWM)"
  sleep 1
  after="$(kib "$server_pid" VmRSS)"
  printf '%-22s %s idle %d MB, peak growth %d MB (%.1fx one body), resident after %d MB\n' \
    "$name" "$result" $((idle / 1024)) $(((peak - idle) / 1024)) \
    "$(echo "($peak - $idle) / ($MIB * 1024)" | bc -l)" $((after / 1024))
}

echo "bodies of $MIB MiB, $(nproc) cores"
run_case "mcp x1" /sql/mcp 1
run_case "mcp x16" /sql/mcp 16
run_case "route x1 (key)" /connectors/sql/query 1 "X-Api-Key=$key" "Authorization=Bearer $token"
run_case "route x16 (key)" /connectors/sql/query 16 "X-Api-Key=$key" "Authorization=Bearer $token"
