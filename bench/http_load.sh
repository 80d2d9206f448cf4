#!/usr/bin/env bash
# Keep-alive load over loopback with wrk against the targets bench_http --serve starts:
# the bare library, the application's dispatcher, a JSON POST (see serve_targets() in
# bench/bench_http.cpp to add one). Prints requests/s and p99 latency per target and
# connection count.
#   WRK_DURATION (10s)  WRK_THREADS (4)  WRK_CONNECTIONS ("64 256")  VESK_BENCH_BUILD
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
program="${VESK_BENCH_BUILD:-$root/build/bench}/bench/bench_http"
duration="${WRK_DURATION:-10s}"
threads="${WRK_THREADS:-4}"
connections="${WRK_CONNECTIONS:-64 256}"
command -v wrk >/dev/null || { echo "wrk is not installed" >&2; exit 1; }
[ -x "$program" ] || { echo "missing $program (build the bench tree first)" >&2; exit 1; }

work="$(mktemp -d)"
"$program" --serve "$work" >"$work/targets" 2>"$work/server.log" &
server=$!
cleanup() {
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
    wrk -t"$threads" -c"$c" -d1s "${script[@]}" "$url" >/dev/null  # warm-up
    out="$(wrk -t"$threads" -c"$c" -d"$duration" --latency "${script[@]}" "$url")"
    rps="$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")"
    p99="$(awk '$1 == "99%" {print $2}' <<<"$out")"
    errors="$(awk '/Non-2xx|Socket errors/ {print}' <<<"$out" | tr -s ' ' | tr '\n' ';')"
    printf '%-16s %6s %14s %10s %s\n' "$name" "$c" "$rps" "$p99" "$errors"
  done
done <"$work/targets"
