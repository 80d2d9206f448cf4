#!/usr/bin/env bash
# MCP tools/call under load over loopback: this server's tool, the same route as a plain
# enveloped HTTP route, and the official TypeScript SDK's stateless streamable HTTP
# server (a new server and transport per request, JSON answers) with an equivalent
# tool, each with wrk at 16, 64 and 256 connections and then with the SDK's own client
# (bench/sdk_client_load.mjs, which paces as agents do) at 16 and 64. Prints calls/s, p50
# and p99 latency, the servers' resident memory idle and after load, and the ratios.
#   MCP_LOAD_SDK_CONNECTIONS ("16 64"; empty: no SDK client runs)
#   MCP_LOAD_SDK_PROCESSES (1): Node processes the SDK client's connections are shared out
#     among, on MCP_LOAD_SDK_CPUS (the client CPUs); one process is busy at a few thousand
#     calls/s and its own queue then makes the latencies
#   Target node_route: Node's bare http module answering the route's echo (no MCP, no
#     checks), the SDK client's floor beside our route
# Needs a release tree with the benchmarks (scripts/bench sets VESK_BENCH_BUILD).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${VESK_BENCH_BUILD:-$ROOT/build/bench}"
SERVER="$BUILD/bench/bench_mcp_tool_call"
DURATION="${MCP_LOAD_SECONDS:-10}"
THREADS="${MCP_LOAD_THREADS:-4}"
CONNECTIONS="${MCP_LOAD_CONNECTIONS:-16 64 256}"
SDK_CONNECTIONS="${MCP_LOAD_SDK_CONNECTIONS-16 64}"
TARGETS="${MCP_LOAD_TARGETS:-vesk_mcp vesk_route sdk_mcp}"
# Optional CPU lists (taskset) to keep the servers and wrk apart on a shared machine.
SERVER_CPUS="${VESK_BENCH_SERVER_CPUS:-}"
CLIENT_CPUS="${VESK_BENCH_CLIENT_CPUS:-}"
SDK_PROCESSES="${MCP_LOAD_SDK_PROCESSES:-1}"
SDK_CPUS="${MCP_LOAD_SDK_CPUS:-$CLIENT_CPUS}"
server_pin=()
client_pin=()
sdk_pin=()
[ -n "$SERVER_CPUS" ] && server_pin=(taskset -c "$SERVER_CPUS")
[ -n "$CLIENT_CPUS" ] && client_pin=(taskset -c "$CLIENT_CPUS")
[ -n "$SDK_CPUS" ] && sdk_pin=(taskset -c "$SDK_CPUS")

[ -x "$SERVER" ] || { echo "missing $SERVER: build the benchmarks first (scripts/bench)" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is needed (scripts/packages.txt)" >&2; exit 1; }
wants_sdk=false
case " $TARGETS " in *" sdk_mcp "*) wants_sdk=true ;; esac
if $wants_sdk || [ -n "$SDK_CONNECTIONS" ]; then
  (cd "$ROOT/tests/node" && [ -d node_modules ] || npm ci --no-audit --no-fund --loglevel=error >&2)
fi

workdir="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$workdir"
}
trap cleanup EXIT

# start NAME COMMAND...: runs it with a pipe on stdin, waits for "PORT=" or a bare port.
start() {
  local name="$1"; shift
  mkfifo "$workdir/$name.in"
  "$@" < "$workdir/$name.in" > "$workdir/$name.out" 2> "$workdir/$name.err" &
  pids+=("$!")
  eval "${name}_pid=$!"
  exec {fd}> "$workdir/$name.in"  # held open: the server stops when it closes
  for _ in $(seq 1 100); do
    if grep -Eq '^(PORT=)?[0-9]+$' "$workdir/$name.out" 2>/dev/null; then break; fi
    sleep 0.1
  done
  eval "${name}_port=$(grep -Eo '[0-9]+' "$workdir/$name.out" | head -1)"
}

rss_mb() { awk '/VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }

# latency_ms PERCENTILE: that line of wrk's --latency table, in milliseconds.
latency_ms() {
  awk -v p="$1" '$1 == p { v = $2; if (v ~ /us$/) { sub(/us/, "", v); v /= 1000 } else if (v ~ /ms$/) { sub(/ms/, "", v) } else if (v ~ /s$/) { sub(/s/, "", v); v *= 1000 } printf "%.2f", v }'
}

# run URL SCRIPT CONNECTIONS -> "calls_per_second p50_ms p99_ms errors"
run() {
  local out
  out="$("${client_pin[@]}" wrk -t"$THREADS" -c"$3" -d"${DURATION}s" --latency -s "$2" "$1")"
  echo "$out" > "$workdir/last.wrk"
  local rps p50 p99 errors
  rps="$(awk '/^Requests\/sec:/ { print $2 }' <<<"$out")"
  p50="$(latency_ms 50% <<<"$out")"
  p99="$(latency_ms 99% <<<"$out")"
  errors="$(awk '/Non-2xx|Socket errors/ { s = s $0 " " } END { print (s == "" ? "none" : s) }' <<<"$out")"
  echo "$rps $p50 $p99 $errors"
}

export VESK_LOG_LEVEL=warning
start vesk "${server_pin[@]}" "$SERVER" --serve
# shellcheck disable=SC2154
vesk_mcp="http://127.0.0.1:$vesk_port/fixture/mcp"
vesk_route="http://127.0.0.1:$vesk_port/connectors/fixture/echo"
vesk_idle="$(rss_mb "$vesk_pid")"
sdk_idle="-"
if $wants_sdk; then
  start sdk "${server_pin[@]}" node "$ROOT/tests/node/sdk_bench_server.mjs" 0
  sdk_mcp="http://127.0.0.1:$sdk_port/fixture/mcp"
  sdk_idle="$(rss_mb "$sdk_pid")"
fi
case " $TARGETS " in
  *" node_route "*)
    start node_echo "${server_pin[@]}" node "$ROOT/bench/node_echo_server.mjs"
    # shellcheck disable=SC2154
    node_route="http://127.0.0.1:$node_echo_port/connectors/fixture/echo"
    ;;
esac

# A short warm-up of each (JIT for the SDK server, allocator pools for ours).
"${client_pin[@]}" wrk -t2 -c16 -d2s -s "$ROOT/bench/mcp_tools_call.lua" "$vesk_mcp" >/dev/null
if $wants_sdk; then "${client_pin[@]}" wrk -t2 -c16 -d2s -s "$ROOT/bench/mcp_tools_call.lua" "$sdk_mcp" >/dev/null; fi

printf '%-28s %6s %12s %8s %8s  %s\n' "target (wrk)" "conns" "calls/s" "p50 ms" "p99 ms" "errors"
declare -A RPS
for c in $CONNECTIONS; do
  for target in $TARGETS; do
    url="${!target}"
    script="$ROOT/bench/mcp_tools_call.lua"
    case "$target" in vesk_route | node_route) script="$ROOT/bench/mcp_echo_route.lua" ;; esac
    read -r rps p50 p99 errors <<<"$(run "$url" "$script" "$c")"
    RPS["$target/$c"]="$rps"
    printf '%-28s %6s %12s %8s %8s  %s\n' "$target" "$c" "$rps" "$p50" "$p99" "$errors"
  done
done
for c in $SDK_CONNECTIONS; do
  for target in $TARGETS; do
    kind=mcp
    case "$target" in vesk_route | node_route) kind=route ;; esac
    read -r rps p50 p99 errors <<<"$("${sdk_pin[@]}" node "$ROOT/bench/sdk_client_load.mjs" "${!target}" "$c" "$DURATION" "$kind" "$SDK_PROCESSES")"
    printf '%-28s %6s %12s %8s %8s  %s\n' "$target (SDK client)" "$c" "$rps" "$p50" "$p99" "$errors"
  done
done

echo
printf 'resident memory (MB): vesk idle %s, after load %s; SDK server idle %s, after load %s\n' \
  "$vesk_idle" "$(rss_mb "$vesk_pid")" "$sdk_idle" "$($wants_sdk && rss_mb "$sdk_pid" || echo -)"
$wants_sdk || exit 0
for c in $CONNECTIONS; do
  awk -v c="$c" -v m="${RPS[vesk_mcp/$c]}" -v r="${RPS[vesk_route/$c]}" -v s="${RPS[sdk_mcp/$c]}" \
    'BEGIN { printf "%4d connections: vesk MCP / SDK MCP = %.1fx, vesk MCP / vesk HTTP route = %.2f\n", c, m / s, m / r }'
done
