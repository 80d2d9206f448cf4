# Sourced by the SQL scripts that start release `vesk serve` processes of their own (after
# `root` is set to the checkout): the PostgreSQL they query and one server at a time.
#
# sql_bench_postgres: the PostgreSQL of VESK_TEST_POSTGRES_URL or, unset, one of
# scripts/services.sh, stopped again by sql_bench_stop_postgres (the caller's exit trap).
sql_bench_postgres() {
  [ -n "${VESK_TEST_POSTGRES_URL:-}" ] && return 0
  # shellcheck source=/dev/null
  source "$root/scripts/lib.sh"
  # shellcheck source=/dev/null
  source "$root/scripts/services.sh"
  VESK_SERVICES_DIR=$(mktemp -d /tmp/vesk-services.XXXXXX)
  vesk_start_postgres
}
sql_bench_stop_postgres() {
  if [ -n "${VESK_SERVICES_DIR:-}" ]; then vesk_stop_services; fi
}

# sql_bench_serve VESK WORK WARM_QUERY [NAME=VALUE ...] [-- LAUNCHER ...]: a fresh data folder
# in WORK/data with a client and a user, `vesk serve` on a free port with only the settings
# given (its log in WORK/serve.log, started through LAUNCHER, such as taskset, when given),
# the database linked for the user and WARM_QUERY run once. Sets sql_port, sql_pid, sql_key
# and sql_token (the client's key and the user's token) and sql_auth (the curl headers of
# the user's calls).
sql_bench_serve() {
  local vesk="$1" work="$2" warm="$3"
  shift 3
  local settings=() launcher=()
  while [ $# -gt 0 ]; do
    if [ "$1" = -- ]; then shift; launcher=("$@"); break; fi
    settings+=("$1"); shift
  done
  mkdir -p "$work/data"
  sql_key=$("$vesk" client create bench --data-dir="$work/data" | head -1)
  sql_token=$("$vesk" user create ada@example.com --client-key "$sql_key" --data-dir="$work/data" |
    sed -n 's/.*token=//p' | head -1)
  sql_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  env -i PATH="$PATH" HOME="$HOME" VESK_API_URL="http://127.0.0.1:$sql_port" "${settings[@]}" \
    "${launcher[@]}" "$vesk" serve --host 127.0.0.1 --port "$sql_port" --data-dir="$work/data" >"$work/serve.log" 2>&1 &
  sql_pid=$!
  for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$sql_port/" && break; sleep 0.1; done
  sql_auth=(-H "X-Api-Key: $sql_key" -H "Authorization: Bearer $sql_token" -H "Content-Type: application/json")
  curl -s -o /dev/null "${sql_auth[@]}" -d "{\"auth_type\":\"custom\",\"configuration\":{\"url\":\"$VESK_TEST_POSTGRES_URL\"}}" \
    "http://127.0.0.1:$sql_port/connectors/sql/integrations"
  curl -s -o /dev/null "${sql_auth[@]}" -d "{\"query\":\"$warm\"}" "http://127.0.0.1:$sql_port/connectors/sql/query"
}

# A field of /proc/PID/status in KiB: kib PID VmRSS
kib() { awk -v f="$2" '$1 == f":" { print $2 }' "/proc/$1/status"; }
