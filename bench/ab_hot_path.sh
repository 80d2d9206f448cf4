#!/usr/bin/env bash
# The ordinary road of two builds side by side: calls per second and the server's CPU per
# 1,000 calls of
#   github:N   the GitHub plug-in's tool github_list_issues (one page of 30 issues from the
#              fake GitHub, bench_github_mcp --serve / --fake) at N connections in flight
#   github_error:N  the same listing refused by the fake GitHub with a 1,000-character
#              message quoting the server's thirty configured secrets
#              (--fake-quoting-secrets / --serve-quoting-secrets), through its HTTP route,
#              whose answer carries GitHub's error list, so every answer passes the secrets
#              door finding all thirty
#   trivial:N  the trivial MCP tool fixture_echo (bench_mcp_tool_call --serve) at N
#   sql:N      the SQL plug-in's tool sql_query (bench_sql_mcp --serve), a one-row select, at N,
#              over the PostgreSQL of VESK_TEST_POSTGRES_URL or, unset, one of scripts/services.sh
# each driven by wrk over loopback, with the builds interleaved round by round (A B, then
# B A, ...) so that the machine's other work falls on both alike. Every run starts a fresh
# server of its build on the same CPUs; its CPU is user plus system time of all its
# threads (/proc/<pid>/stat) over the measured run, divided by the calls wrk completed, and
# its resident size is read at the run's end. Prints each run, then per benchmark the
# median, minimum and maximum of each build, the ratio B/A of the medians and the median of
# each round's own B/A.
#
#   bench/ab_hot_path.sh BUILD_A [BUILD_B [ROUNDS]]
#     BUILD_A, BUILD_B  two bench trees (-DVESK_BUILD_BENCH=ON, e.g. build/bench of two
#                       commits); A = B shows the noise of the measurement, and is what
#                       runs when BUILD_B is not given (as scripts/bench calls it)
#     ROUNDS            rounds of both builds (default 6; 2 without BUILD_B)
#   AB_SECONDS (10)            each measured run; AB_WARMUP_SECONDS (2) before it
#   AB_BENCHMARKS ("github:16 trivial:64"; a name alone is github:16, github_error:16,
#                 trivial:64 or sql:16)
#   AB_FUTEX (unset): 1 counts the server's futex calls per call over the measured run
#                     (perf stat -e syscalls:sys_enter_futex; needs perf and root)
#   VESK_BENCH_SERVER_CPUS (10,11), VESK_BENCH_CLIENT_CPUS (12,13): the server and wrk;
#   VESK_BENCH_FAKE_CPUS (14): the fake GitHub (build A's, one for every run)
#   AB_SIDE_BY_SIDE (unset): SERVER:CLIENT:FAKE CPUs of a second place, e.g. 2,3:4,5:6; then
#                   A and B run at the same time, one in each place, and swap places each
#                   round, so that a machine whose speed moves from minute to minute moves
#                   both alike (each place has its own fake GitHub)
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
SIDE_BY_SIDE="${AB_SIDE_BY_SIDE:-}"
# The places a run can take: 0 always, 1 when side by side.
place_server=("$SERVER_CPUS") place_client=("$CLIENT_CPUS") place_fake=("$FAKE_CPUS")
if [ -n "$SIDE_BY_SIDE" ]; then
  IFS=: read -r second_server second_client second_fake <<<"$SIDE_BY_SIDE"
  [ -n "$second_fake" ] || { echo "AB_SIDE_BY_SIDE is SERVER:CLIENT:FAKE CPUs, got '$SIDE_BY_SIDE'" >&2; exit 2; }
  place_server+=("$second_server") place_client+=("$second_client") place_fake+=("$second_fake")
fi
for build in "$BUILD_A" "$BUILD_B"; do
  for program in bench_github_mcp bench_mcp_tool_call bench_sql_mcp; do
    [ -x "$build/bench/$program" ] || { echo "missing $build/bench/$program: build the benchmarks there" >&2; exit 1; }
  done
done
command -v wrk >/dev/null || { echo "wrk is needed (scripts/packages.txt)" >&2; exit 1; }
if [[ " $BENCHMARKS " == *" sql"[:\ ]* ]] && [ -z "${VESK_TEST_POSTGRES_URL:-}" ]; then
  # shellcheck source=/dev/null
  source "$ROOT/scripts/lib.sh"
  # shellcheck source=/dev/null
  source "$ROOT/scripts/services.sh"
  VESK_SERVICES_DIR="$(mktemp -d /tmp/vesk-services.XXXXXX)"
  vesk_start_postgres
fi

workdir="$(mktemp -d)"
pids=()
fds=()
cleanup() {
  for fd in "${fds[@]}"; do eval "exec $fd>&-" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$workdir"
  if [ -n "${VESK_SERVICES_DIR:-}" ]; then vesk_stop_services; fi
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
github_urls=() github_tokens=() error_urls=() error_tokens=()
for place in "${!place_fake[@]}"; do
  start "fake$place" taskset -c "${place_fake[$place]}" "$BUILD_A/bench/bench_github_mcp" --fake
  eval "read -r github_url github_token <<<\"\$fake${place}_line\""
  # shellcheck disable=SC2154
  github_urls+=("$github_url") github_tokens+=("$github_token")
  if [[ " $BENCHMARKS " == *" github_error"[:\ ]* ]]; then
    start "errorfake$place" taskset -c "${place_fake[$place]}" "$BUILD_A/bench/bench_github_mcp" --fake-quoting-secrets
    eval "read -r github_url github_token <<<\"\$errorfake${place}_line\""
    error_urls+=("$github_url") error_tokens+=("$github_token")
  fi
done

github_request='{"owner":"octo-bench","repo":"hello","per_page":30,"filter_by":{"states":["OPEN"]}}'
github_call='{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"github_list_issues","arguments":{"request":{"owner":"octo-bench","repo":"hello","per_page":30,"filter_by":{"states":["OPEN"]}}}}}'
trivial_call='{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"fixture_echo","arguments":{"request":{"message":"hi"}}}}'
sql_call='{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"sql_query","arguments":{"request":{"query":"SELECT 42 AS id, '"'item 42'"' AS name, 52.50 AS price"}}}}'

# wrk's script for one tools/call with this key and body.
write_lua() {  # write_lua FILE KEY BODY [BEARER]
  cat > "$1" <<EOF
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Accept"] = "application/json, text/event-stream"
wrk.headers["X-Api-Key"] = "$2"
wrk.body = [[$3]]
EOF
  [ -z "${4:-}" ] || echo "wrk.headers[\"Authorization\"] = \"Bearer $4\"" >> "$1"
}

# measure BENCHMARK BUILD [PLACE] -> "calls_per_second cpu_seconds_per_1000_calls futex_per_call rss_mib errors"
measure() {
  local benchmark="${1%%:*}" build="$2" place="${3:-0}" port key path call connections
  local server="server$place" server_pid
  local SERVER_CPUS="${place_server[$place]}" CLIENT_CPUS="${place_client[$place]}"
  local github_url="${github_urls[$place]}" github_token="${github_tokens[$place]}"
  connections="${1#*:}"
  [ "$connections" = "$1" ] && connections=""
  local expected='"isError":false' bearer=""
  if [ "$benchmark" = github ]; then
    start "$server" taskset -c "$SERVER_CPUS" "$build/bench/bench_github_mcp" --serve "$github_url" "$github_token"
    eval "read -r port key <<<\"\$${server}_line\""
    path=github/mcp call="$github_call" connections="${connections:-16}"
  elif [ "$benchmark" = github_error ]; then
    start "$server" taskset -c "$SERVER_CPUS" "$build/bench/bench_github_mcp" --serve-quoting-secrets \
      "${error_urls[$place]}" "${error_tokens[$place]}"
    eval "read -r port key <<<\"\$${server}_line\""
    # The MCP key is the client's key and the user's token; the HTTP route takes them apart.
    bearer="${key#*:}" key="${key%%:*}"
    path=connectors/github/list_issues call="$github_request" connections="${connections:-16}" expected='"details":'
  elif [ "$benchmark" = sql ]; then
    start "$server" taskset -c "$SERVER_CPUS" "$build/bench/bench_sql_mcp" --serve "$VESK_TEST_POSTGRES_URL"
    eval "read -r port key <<<\"\$${server}_line\""
    path=sql/mcp call="$sql_call" connections="${connections:-16}"
  else
    start "$server" taskset -c "$SERVER_CPUS" "$build/bench/bench_mcp_tool_call" --serve
    eval "port=\"\${${server}_line#PORT=}\""
    key=bench-key path=fixture/mcp call="$trivial_call" connections="${connections:-64}"
  fi
  local url="http://127.0.0.1:$port/$path"
  # One call first: a failed tool call is a 200 too, so its answer is read.
  local answer
  answer="$(curl -s -X POST -H "Content-Type: application/json" -H "Accept: application/json, text/event-stream" \
    -H "X-Api-Key: $key" ${bearer:+-H "Authorization: Bearer $bearer"} --data "$call" "$url")"
  case "$answer" in *"$expected"*) ;; *) echo "$benchmark on $build answered: ${answer:0:300}" >&2; exit 1 ;; esac
  eval "server_pid=\$${server}_pid"
  local lua="$workdir/call$place.lua" futex_out="$workdir/futex$place"
  write_lua "$lua" "$key" "$call" "$bearer"
  local threads=2
  [ "$connections" -lt 2 ] && threads=1
  taskset -c "$CLIENT_CPUS" wrk -t"$threads" -c"$connections" -d"${WARMUP}s" -s "$lua" "$url" >/dev/null
  local before after out perf_pid="" rss
  if [ -n "$FUTEX" ]; then
    # shellcheck disable=SC2154
    perf stat -x, -e syscalls:sys_enter_futex -p "$server_pid" -o "$futex_out" &
    perf_pid=$!
    sleep 0.2
  fi
  # shellcheck disable=SC2154
  before="$(cpu_seconds "$server_pid")"
  out="$(taskset -c "$CLIENT_CPUS" wrk -t"$threads" -c"$connections" -d"${SECONDS_PER_RUN}s" -s "$lua" "$url")"
  after="$(cpu_seconds "$server_pid")"
  rss="$(awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$server_pid/status")"
  local futex=-
  if [ -n "$perf_pid" ]; then
    kill -INT "$perf_pid"
    wait "$perf_pid" 2>/dev/null || true
    futex="$(awk -F, '/sys_enter_futex/ { print $1 }' "$futex_out")"
  fi
  stop "$server"
  local requests rps errors
  requests="$(awk '/requests in/ { print $1 }' <<<"$out")"
  rps="$(awk '/^Requests\/sec:/ { print $2 }' <<<"$out")"
  errors="$(awk '/Non-2xx|Socket errors/ { s = s $0 " " } END { print (s == "" ? "none" : s) }' <<<"$out")"
  awk -v r="$rps" -v n="$requests" -v b="$before" -v a="$after" -v f="$futex" -v m="$rss" -v e="$errors" \
    'BEGIN { printf "%.1f %.4f %s %s %s\n", r, (a - b) * 1000 / n, (f == "-" ? "-" : sprintf("%.2f", f / n)), m, e }'
}

echo "A: $BUILD_A"
echo "B: $BUILD_B"
echo "server CPUs $SERVER_CPUS, wrk $CLIENT_CPUS, fake $FAKE_CPUS${SIDE_BY_SIDE:+; side by side with $SIDE_BY_SIDE}; $ROUNDS rounds of ${SECONDS_PER_RUN} s runs; load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-6s %-10s %-5s %12s %16s %11s %8s  %s\n' round bench build "calls/s" "CPU s/1k calls" "futex/call" "RSS MiB" errors
results="$workdir/results"
: > "$results"
for round in $(seq 1 "$ROUNDS"); do
  order="A B"
  [ $((round % 2)) -eq 0 ] && order="B A"
  for benchmark in $BENCHMARKS; do
    if [ -n "$SIDE_BY_SIDE" ]; then
      # Both at once: A in place 0 on odd rounds, in place 1 on even ones.
      a_place=$(((round + 1) % 2))
      measure "$benchmark" "$BUILD_A" "$a_place" > "$workdir/run.A" &
      a_run=$!
      measure "$benchmark" "$BUILD_B" "$((1 - a_place))" > "$workdir/run.B" &
      b_run=$!
      wait "$a_run" || true
      wait "$b_run" || true
    fi
    for side in $order; do
      build="$BUILD_A"
      [ "$side" = B ] && build="$BUILD_B"
      if [ -n "$SIDE_BY_SIDE" ]; then
        read -r rps cpu futex rss errors < "$workdir/run.$side" || true
      else
        read -r rps cpu futex rss errors <<<"$(measure "$benchmark" "$build")"
      fi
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
print(f"{'bench':10} {'figure':16} {'A median':>10} {'A min-max':>19} {'B median':>10} {'B min-max':>19} {'B/A':>7} {'per round':>9}")
for bench in dict.fromkeys(r[0] for r in rows):
    for column, figure in ((2, "calls/s"), (3, "CPU s/1k calls"), (4, "futex/call"), (5, "RSS MiB")):
        values = {side: [float(r[column]) for r in rows if r[0] == bench and r[1] == side and r[column] != "-"]
                  for side in "AB"}
        if not values["A"] or not values["B"]:
            continue
        a, b = statistics.median(values["A"]), statistics.median(values["B"])
        span = lambda v: f"{min(v):.4g}-{max(v):.4g}"
        ratio = f"{b / a:7.3f}" if a else f"{'-':>7}"
        # Rows come A and B of one round together: the median of each round's own B/A.
        pairs = [(float(x[column]), float(y[column])) for x, y in zip(
            [r for r in rows if r[0] == bench and r[1] == "A"], [r for r in rows if r[0] == bench and r[1] == "B"])
            if x[column] != "-" and y[column] != "-" and float(x[column])]
        per_round = f"{statistics.median(y / x for x, y in pairs):9.3f}" if pairs else f"{'-':>9}"
        print(f"{bench:10} {figure:16} {a:10.4g} {span(values['A']):>19} {b:10.4g} {span(values['B']):>19} {ratio} {per_round}")
EOF
