#!/usr/bin/env bash
# Many keyed callers' JSON bodies at once against `vesk serve` at a small
# VESK_MAX_SERVER_BYTES: JSON-RPC pings to an MCP endpoint whose params hold bodies of
# numbers, of small objects or one long text. Each case starts a fresh server with its
# settings, waits for it to be idle, resets its peak (VmHWM) and prints the answers' statuses,
# the refusal texts and the peak resident size.
#   bench/json_tree_budget.sh [BUILD]   (the cases below; JSON_TREE_CASES picks some by name)
# Needs a release tree with the app (scripts/bench sets VESK_BENCH_BUILD).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-${VESK_BENCH_BUILD:-$ROOT/build/bench}}"
VESK="${VESK_BINARY:-$BUILD/app/vesk}"
[ -x "$VESK" ] || { echo "missing $VESK: build the app first (scripts/bench)" >&2; exit 1; }

source "$ROOT/bench/served_vesk.bash"

# run NAME SERVER_BYTES JSON_BYTES COUNT MIB SHAPE [ROUNDS]: ROUNDS batches of COUNT at once
run() {
  local name="$1" server_bytes="$2" json_bytes="$3" count="$4" mib="$5" shape="$6" rounds="${7:-1}"
  if [ -n "${JSON_TREE_CASES:-}" ]; then case " $JSON_TREE_CASES " in *" $name "*) ;; *) return 0 ;; esac; fi
  VESK_LOG_LEVEL=info VESK_MAX_SERVER_BYTES="$server_bytes" VESK_MAX_JSON_BYTES="$json_bytes" \
    VESK_MAX_BODY_BYTES=$((128 << 20)) \
    "$VESK" serve --host 127.0.0.1 --port 0 --data-dir "$workdir" 2> "$workdir/serve.err" &
  server_pid=$!
  local port
  port="$(served_port)"
  sleep 2
  echo 5 > "/proc/$server_pid/clear_refs"
  local idle results=()
  idle="$(kib "$server_pid" VmRSS)"
  for _ in $(seq 1 "$rounds"); do
    results+=("$(node "$ROOT/bench/json_tree_client.mjs" "$port" /sql/mcp "$count" "$mib" "$shape" "X-Api-Key=$key:$token")")
  done
  local peak alive=yes
  peak="$(kib "$server_pid" VmHWM)"
  kill -0 "$server_pid" 2>/dev/null || alive=no
  printf '%-26s idle %d MB, peak %d MB, alive %s\n' "$name" $((idle / 1024)) $((peak / 1024)) "$alive"
  printf '    %s\n' "${results[@]}"
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
}

echo "$(nproc) cores"
# 20 at once at 256 MiB, the default VESK_MAX_JSON_BYTES (64 MiB).
run numbers-20x3 256MiB 67108864 20 3 numbers
run objects-20x3 256MiB 67108864 20 3 objects
run numbers-20x1 256MiB 67108864 20 1 numbers
run objects-20x1 256MiB 67108864 20 1 objects
# One at a time at 256 MiB with VESK_MAX_JSON_BYTES=1GiB.
for mib in 20 40 60; do
  for shape in string numbers objects; do run "$shape-1x$mib" 256MiB 1073741824 1 "$mib" "$shape"; done
done
# Ten of 30 MiB at once at 1 GiB.
for shape in string numbers objects; do run "$shape-10x30" 1GiB 1073741824 10 30 "$shape"; done
# One long text at a budget that lets it in: what its parse really takes beside it.
run string-1x20-at-1GiB 1GiB 1073741824 1 20 string
