#!/usr/bin/env bash
# Keep-alive load over loopback with wrk against the targets bench_http --serve starts:
# the bare library, the application's dispatcher, a JSON POST (see serve_targets() in
# bench/bench_http.cpp to add one). Prints requests/s and p99 latency per target and
# connection count. With IDLE_CONNECTIONS set, then opens that many silent connections to
# each of IDLE_TARGETS and measures fresh requests (new connection each, Connection: close)
# beside them, with the server's resident memory.
#   WRK_DURATION (10s)  WRK_THREADS (4)  WRK_CONNECTIONS ("64 256")  VESK_BENCH_BUILD
#   IDLE_CONNECTIONS (none)  IDLE_TARGETS ("bare_httplib enveloped_route")
#   VESK_BENCH_SERVER_CPUS / VESK_BENCH_CLIENT_CPUS: taskset CPU lists for the server and wrk
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
program="${VESK_BENCH_BUILD:-$root/build/bench}/bench/bench_http"
duration="${WRK_DURATION:-10s}"
threads="${WRK_THREADS:-4}"
connections="${WRK_CONNECTIONS:-64 256}"
idle="${IDLE_CONNECTIONS:-0}"
wanted="${IDLE_TARGETS:-bare_httplib enveloped_route}"
command -v wrk >/dev/null || { echo "wrk is not installed" >&2; exit 1; }
server_pin=()
client_pin=()
[ -n "${VESK_BENCH_SERVER_CPUS:-}" ] && server_pin=(taskset -c "$VESK_BENCH_SERVER_CPUS")
[ -n "${VESK_BENCH_CLIENT_CPUS:-}" ] && client_pin=(taskset -c "$VESK_BENCH_CLIENT_CPUS")
[ -x "$program" ] || { echo "missing $program (build the bench tree first)" >&2; exit 1; }

work="$(mktemp -d)"
"${server_pin[@]}" "$program" --serve "$work" >"$work/targets" 2>"$work/server.log" &
server=$!
holder=""
cleanup() {
  [ -n "$holder" ] && kill "$holder" 2>/dev/null || true
  kill -TERM "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do grep -q '^READY' "$work/targets" && break; sleep 0.1; done
grep -q '^READY' "$work/targets" || { echo "targets did not start:" >&2; cat "$work/server.log" >&2; exit 1; }

printf '%-16s %6s %14s %10s\n' target conns requests/s p99
while read -r kind name method url content_type body_file api_key; do
  [ "$kind" = TARGET ] || continue
  script=()
  if [ "$method" != GET ] || [ "$api_key" != - ]; then
    lua="$work/$name.lua"
    {
      echo "wrk.method = \"$method\""
      [ "$content_type" != - ] && echo "wrk.headers[\"Content-Type\"] = \"$content_type\""
      [ "$api_key" != - ] && echo "wrk.headers[\"X-Api-Key\"] = \"$api_key\""
      [ "$body_file" != - ] && echo "local f = io.open(\"$body_file\", \"rb\"); wrk.body = f:read(\"*a\"); f:close()"
      true
    } >"$lua"
    script=(-s "$lua")
  fi
  for c in $connections; do
    "${client_pin[@]}" wrk -t"$threads" -c"$c" -d1s "${script[@]}" "$url" >/dev/null  # warm-up
    out="$("${client_pin[@]}" wrk -t"$threads" -c"$c" -d"$duration" --latency "${script[@]}" "$url")"
    rps="$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")"
    p99="$(awk '$1 == "99%" {print $2}' <<<"$out")"
    errors="$(awk '/Non-2xx|Socket errors/ {print}' <<<"$out" | tr -s ' ' | tr '\n' ';')"
    printf '%-16s %6s %14s %10s %s\n' "$name" "$c" "$rps" "$p99" "$errors"
  done
done <"$work/targets"

[ "$idle" -gt 0 ] || exit 0
rss_mb() { awk '/VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }

echo
printf '%-16s %6s %12s %10s %8s  %s\n' target idle fresh_req/s p99 rss_MB errors
while read -r kind name method url content_type body_file api_key; do
  [ "$kind" = TARGET ] || continue
  case " $wanted " in *" $name "*) ;; *) continue ;; esac
  port="$(sed -E 's#http://[^:]+:([0-9]+)/.*#\1#' <<<"$url")"
  # Holds the idle connections open (no bytes sent) until killed.
  python3 - "$port" "$idle" >"$work/holder.out" 2>&1 <<'PY' &
import socket, sys, time
port, count = int(sys.argv[1]), int(sys.argv[2])
held = []
for _ in range(count):
    s = socket.socket()
    s.settimeout(5)
    try:
        s.connect(("127.0.0.1", port))
    except OSError as error:
        print("connect failed:", error, flush=True)
        break
    held.append(s)
print("HELD", len(held), flush=True)
time.sleep(3600)
PY
  holder=$!
  for _ in $(seq 300); do grep -q '^HELD' "$work/holder.out" && break; sleep 0.1; done
  sleep 1
  headers=(-H "Connection: close")
  [ "$api_key" != - ] && headers+=(-H "X-Api-Key: $api_key")
  out="$("${client_pin[@]}" wrk -t2 -c4 -d"$duration" --timeout 10s --latency "${headers[@]}" "$url" 2>&1 || true)"
  rps="$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")"
  p99="$(awk '$1 == "99%" {print $2}' <<<"$out")"
  errors="$(awk '/Non-2xx|Socket errors/ {print}' <<<"$out" | tr -s ' ' | tr '\n' ';')"
  printf '%-16s %6s %12s %10s %8s  %s\n' "$name" "$(awk '{print $2}' "$work/holder.out" | head -1)" \
    "${rps:--}" "${p99:--}" "$(rss_mb "$server")" "${errors:-none}"
  kill "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true
  holder=""
  sleep 2
done <"$work/targets"
