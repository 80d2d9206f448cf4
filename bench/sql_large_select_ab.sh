#!/usr/bin/env bash
# Two builds' `vesk serve` (release) on one large select, SELECT g, 'item ' || g, g * 1.25 over
# generate_series(1, ROWS), through /connectors/sql/query: the server's CPU (user plus
# system, all threads) per call and the call's time, a fresh server per run after one call
# to warm it, the builds interleaved round by round (A B, then B A, ...) so that the
# machine's other work falls on both alike. Prints each run, then per figure the medians,
# the ratio B/A of the medians and the median of each round's own B/A.
#   bench/sql_large_select_ab.sh VESK_A VESK_B [ROUNDS (8) [ROWS (1000000) [CALLS (3)]]]
# over the PostgreSQL of VESK_TEST_POSTGRES_URL or, unset, one of scripts/services.sh;
# SERVER_CPUS (unset): a taskset list for the servers.
set -euo pipefail
[ $# -ge 2 ] || { sed -n '2,10p' "$0" >&2; exit 2; }
A="$1" B="$2" ROUNDS="${3:-8}" ROWS="${4:-1000000}" CALLS="${5:-3}"
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=bench/sql_served.bash
source "$root/bench/sql_served.bash"
sql_bench_postgres
trap sql_bench_stop_postgres EXIT
query="SELECT g AS id, 'item ' || g AS name, g * 1.25 AS price FROM generate_series(1, $ROWS) AS g"
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
run() {  # run BINARY -> "cpu_s_per_call time_s_per_call peak_mb"
  local vesk="$1" work pid port
  work=$(mktemp -d /tmp/vesk-select-ab.XXXXXX)
  sql_bench_serve "$vesk" "$work" "$query" -- ${SERVER_CPUS:+taskset -c "$SERVER_CPUS"}
  pid=$sql_pid port=$sql_port
  local auth=("${sql_auth[@]}")
  local before after t total=0 status
  before=$(cpu_ticks "$pid")
  for _ in $(seq "$CALLS"); do
    read -r status t < <(curl -s -o "$work/body" -w '%{http_code} %{time_total}\n' "${auth[@]}" -d "{\"query\":\"$query\"}" \
      "http://127.0.0.1:$port/connectors/sql/query")
    [ "$status" = 200 ] || { echo "status $status: $(head -c 300 "$work/body")" >&2; }
    total=$(python3 -c "print($total + $t)")
  done
  after=$(cpu_ticks "$pid")
  local peak; peak=$(awk '$1 == "VmHWM:" {print $2}' "/proc/$pid/status")
  kill -TERM "$pid"; wait "$pid" 2>/dev/null || true
  rm -rf "$work"
  python3 -c "print('%.4f %.4f %d' % (($after - $before) / $hz / $CALLS, $total / $CALLS, $peak // 1000))"
}
declare -a ca cb ta tb
for r in $(seq "$ROUNDS"); do
  if (( r % 2 )); then order="A B"; else order="B A"; fi
  for side in $order; do
    if [ "$side" = A ]; then read -r c t p < <(run "$A"); ca+=("$c"); ta+=("$t")
    else read -r c t p < <(run "$B"); cb+=("$c"); tb+=("$t"); fi
    echo "round $r $side: cpu ${c}s/call time ${t}s/call peak ${p}MB"
  done
done
python3 - "${ca[*]}" "${cb[*]}" "${ta[*]}" "${tb[*]}" <<'PY'
import sys, statistics as s
ca, cb, ta, tb = ([float(x) for x in a.split()] for a in sys.argv[1:5])
for name, a, b in (("cpu", ca, cb), ("time", ta, tb)):
    ratios = [y / x for x, y in zip(a, b)]
    print(f"{name}: A median {s.median(a):.4f} (min {min(a):.4f}), B median {s.median(b):.4f} (min {min(b):.4f}), "
          f"B/A of medians {s.median(b)/s.median(a):.3f}, median of round ratios {s.median(ratios):.3f}, "
          f"B above A in {sum(r > 1 for r in ratios)} of {len(ratios)}")
PY
