#!/usr/bin/env bash
# The ordinary road of two builds side by side: calls per second and the server's CPU per
# 1,000 calls of
#   github:N   the GitHub plug-in's tool github_list_issues (one page of 30 issues from the
#              fake GitHub, bench_github_mcp --serve / --fake) at N connections in flight
#   trivial:N  the trivial MCP tool fixture_echo (bench_mcp_tool_call --serve) at N
# each driven by wrk over loopback, with the builds interleaved round by round (A B, then
# B A, ...) so that the machine's other work falls on both alike. Every run starts a fresh
# server of its build on the same CPUs; its CPU is user plus system time of all its
# threads (/proc/<pid>/stat) over the measured run, divided by the calls wrk completed, and
# its resident size is read at the run's end. Prints each run, then per benchmark the
# median, minimum and maximum of each build and the ratios B/A of the medians.
#
#   bench/ab_hot_path.sh BUILD_A [BUILD_B [ROUNDS]]
#     BUILD_A, BUILD_B  two bench trees (-DVESK_BUILD_BENCH=ON, e.g. build/bench of two
#                       commits); A = B shows the noise of the measurement, and is what
#                       runs when BUILD_B is not given (as scripts/bench calls it)
#     ROUNDS            rounds of both builds (default 6; 2 without BUILD_B)
#   AB_SECONDS (10)            each measured run; AB_WARMUP_SECONDS (2) before it
#   AB_BENCHMARKS ("github:16 trivial:64"; a name alone is github:16 or trivial:64)
#   AB_FUTEX (unset): 1 counts the server's futex calls per call over the measured run
#                     (perf stat -e syscalls:sys_enter_futex; needs perf and root)
#   VESK_BENCH_SERVER_CPUS (10,11), VESK_BENCH_CLIENT_CPUS (12,13): the server and wrk;
#   VESK_BENCH_FAKE_CPUS (14): the fake GitHub (build A's, one for every run)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
[ $# -ge 1 ] || { sed -n '2,26p' "$0" >&2; exit 2; }
BUILD_A="$(cd "$1" && pwd)"
BUILD_B="$(cd "${2:-$1}" && pwd)"
ROUNDS="${3:-$([ $# -ge 2 ] && echo 6 || echo 2)}"
SECONDS_PER_RUN="${AB_SECONDS:-10}"
WARMUP="${AB_WARMUP_SECONDS:-2}"
BENCHMARKS="${AB_BENCHMARKS:-github:16 trivial:64}"
FUTEX="${AB_FUTEX:-}"
SERVER_CPUS="${VESK_BENCH_SERVER_CPUS:-10,11}"
CLIENT_CPUS="${VESK_BENCH_CLIENT_CPUS:-12,13}"
FAKE_CPUS="${VESK_BENCH_FAKE_CPUS:-14}"
for build in "$BUILD_A" "$BUILD_B"; do
  for program in bench_github_mcp bench_mcp_tool_call; do
    [ -x "$build/bench/$program" ] || { echo "missing $build/bench/$program: build the benchmarks there" >&2; exit 1; }
  done
done
command -v wrk >/dev/null || { echo "wrk is needed (scripts/packages.txt)" >&2; exit 1; }

workdir="$(mktemp -d)"
pids=()
fds=()
cleanup() {
  for fd in "${fds[@]}"; do eval "exec $fd>&-" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$workdir"
}
trap cleanup EXIT

# start NAME COMMAND...: runs it on a pipe it serves until closed (stop NAME), and waits
# for its first line of output, left in NAME_line; its pid in NAME_pid.
start() {
  local name="$1"; shift
  rm -f "$workdir/$name.in" "$workdir/$name.out"
  mkfifo "$workdir/$name.in"
  "$@" < "$workdir/$name.in" > "$workdir/$name.out" 2> "$workdir/$name.err" &
  local pid=$!
  pids+=("$pid")
  local fd
  exec {fd}> "$workdir/$name.in"
  fds+=("$fd")
  eval "${name}_pid=$pid; ${name}_fd=$fd"
  for _ in $(seq 1 300); do
    [ -s "$workdir/$name.out" ] && break
    kill -0 "$pid" 2>/dev/null || { echo "$name exited: $(cat "$workdir/$name.err")" >&2; exit 1; }
    sleep 0.1
  done
  eval "${name}_line=\"\$(head -1 \"$workdir/$name.out\")\""
}
stop() {
  local name="$1" pid fd
  eval "pid=\$${name}_pid; fd=\$${name}_fd"
  eval "exec $fd>&-"
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# CPU seconds (user + system, all threads) a process has used.
cpu_seconds() {
  awk -v tick="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); print ($12 + $13) / tick }' "/proc/$1/stat"
}

export VESK_LOG_LEVEL=warning
start fake taskset -c "$FAKE_CPUS" "$BUILD_A/bench/bench_github_mcp" --fake
# shellcheck disable=SC2154
read -r github_url github_token <<<"$fake_line"

github_call='{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"github_list_issues","arguments":{"request":{"owner":"octo-bench","repo":"hello","per_page":30,"filter_by":{"states":["OPEN"]}}}}}'
trivial_call='{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"fixture_echo","arguments":{"request":{"message":"hi"}}}}'

# wrk's script for one tools/call with this key and body.
write_lua() {  # write_lua FILE KEY BODY
  cat > "$1" <<EOF
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Accept"] = "application/json, text/event-stream"
wrk.headers["X-Api-Key"] = "$2"
wrk.body = [[$3]]
EOF
}

# measure BENCHMARK BUILD -> "calls_per_second cpu_seconds_per_1000_calls futex_per_call rss_mib errors"
measure() {
  local benchmark="${1%%:*}" build="$2" port key path call connections
  connections="${1#*:}"
  [ "$connections" = "$1" ] && connections=""
  if [ "$benchmark" = github ]; then
    start server taskset -c "$SERVER_CPUS" "$build/bench/bench_github_mcp" --serve "$github_url" "$github_token"
    # shellcheck disable=SC2154
    read -r port key <<<"$server_line"
    path=github/mcp call="$github_call" connections="${connections:-16}"
  else
    start server taskset -c "$SERVER_CPUS" "$build/bench/bench_mcp_tool_call" --serve
    port="${server_line#PORT=}" key=bench-key path=fixture/mcp call="$trivial_call" connections="${connections:-64}"
  fi
  local url="http://127.0.0.1:$port/$path"
  # One call first: a failed tool call is a 200 too, so its answer is read.
  local answer
  answer="$(curl -s -X POST -H "Content-Type: application/json" -H "Accept: application/json, text/event-stream" \
    -H "X-Api-Key: $key" --data "$call" "$url")"
  case "$answer" in *'"isError":false'*) ;; *) echo "$benchmark on $build answered: ${answer:0:300}" >&2; exit 1 ;; esac
  write_lua "$workdir/call.lua" "$key" "$call"
  local threads=2
  [ "$connections" -lt 2 ] && threads=1
  taskset -c "$CLIENT_CPUS" wrk -t"$threads" -c"$connections" -d"${WARMUP}s" -s "$workdir/call.lua" "$url" >/dev/null
  local before after out perf_pid="" rss
  if [ -n "$FUTEX" ]; then
    # shellcheck disable=SC2154
    perf stat -x, -e syscalls:sys_enter_futex -p "$server_pid" -o "$workdir/futex" &
    perf_pid=$!
    sleep 0.2
  fi
  # shellcheck disable=SC2154
  before="$(cpu_seconds "$server_pid")"
  out="$(taskset -c "$CLIENT_CPUS" wrk -t"$threads" -c"$connections" -d"${SECONDS_PER_RUN}s" -s "$workdir/call.lua" "$url")"
  after="$(cpu_seconds "$server_pid")"
  rss="$(awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$server_pid/status")"
  local futex=-
  if [ -n "$perf_pid" ]; then
    kill -INT "$perf_pid"
    wait "$perf_pid" 2>/dev/null || true
    futex="$(awk -F, '/sys_enter_futex/ { print $1 }' "$workdir/futex")"
  fi
  stop server
  local requests rps errors
  requests="$(awk '/requests in/ { print $1 }' <<<"$out")"
  rps="$(awk '/^Requests\/sec:/ { print $2 }' <<<"$out")"
  errors="$(awk '/Non-2xx|Socket errors/ { s = s $0 " " } END { print (s == "" ? "none" : s) }' <<<"$out")"
  awk -v r="$rps" -v n="$requests" -v b="$before" -v a="$after" -v f="$futex" -v m="$rss" -v e="$errors" \
    'BEGIN { printf "%.1f %.4f %s %s %s\n", r, (a - b) * 1000 / n, (f == "-" ? "-" : sprintf("%.2f", f / n)), m, e }'
}

echo "A: $BUILD_A"
echo "B: $BUILD_B"
echo "server CPUs $SERVER_CPUS, wrk $CLIENT_CPUS, fake $FAKE_CPUS; $ROUNDS rounds of ${SECONDS_PER_RUN} s runs; load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-6s %-10s %-5s %12s %16s %11s %8s  %s\n' round bench build "calls/s" "CPU s/1k calls" "futex/call" "RSS MiB" errors
results="$workdir/results"
: > "$results"
for round in $(seq 1 "$ROUNDS"); do
  order="A B"
  [ $((round % 2)) -eq 0 ] && order="B A"
  for benchmark in $BENCHMARKS; do
    for side in $order; do
      build="$BUILD_A"
      [ "$side" = B ] && build="$BUILD_B"
      read -r rps cpu futex rss errors <<<"$(measure "$benchmark" "$build")"
      [ -n "$rps" ] || { echo "the $benchmark run of $side failed" >&2; exit 1; }
      printf '%-6s %-10s %-5s %12s %16s %11s %8s  %s\n' "$round" "$benchmark" "$side" "$rps" "$cpu" "$futex" "$rss" "$errors"
      echo "$benchmark $side $rps $cpu $futex $rss" >> "$results"
    done
  done
done
echo "load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"

echo
python3 - "$results" <<'EOF'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
print(f"{'bench':10} {'figure':16} {'A median':>10} {'A min-max':>19} {'B median':>10} {'B min-max':>19} {'B/A':>7}")
for bench in dict.fromkeys(r[0] for r in rows):
    for column, figure in ((2, "calls/s"), (3, "CPU s/1k calls"), (4, "futex/call"), (5, "RSS MiB")):
        values = {side: [float(r[column]) for r in rows if r[0] == bench and r[1] == side and r[column] != "-"]
                  for side in "AB"}
        if not values["A"] or not values["B"]:
            continue
        a, b = statistics.median(values["A"]), statistics.median(values["B"])
        span = lambda v: f"{min(v):.4g}-{max(v):.4g}"
        print(f"{bench:10} {figure:16} {a:10.4g} {span(values['A']):>19} {b:10.4g} {span(values['B']):>19} {b / a:7.3f}")
EOF
