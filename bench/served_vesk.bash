# Sourced by the load scripts that start `vesk serve` themselves (after VESK is set): a data
# folder of their own with a client key ($key) and a user token ($token) in it, removed at
# exit with the server in $server_pid, and the helpers to find a started server's port and
# read its memory.
workdir="$(mktemp -d)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$workdir"
}
trap cleanup EXIT

key="$("$VESK" client create bench --data-dir "$workdir" 2>/dev/null)"
token="$("$VESK" user create bench@example.com --client-key "$key" --data-dir "$workdir" 2>/dev/null | sed -n 's/^token=//p')"

# The port of the server whose log (at info) goes to $workdir/serve.err, once it serves.
served_port() {
  local port=""
  for _ in $(seq 1 300); do
    port="$(grep -Eo 'on http://127\.0\.0\.1:[0-9]+' "$workdir/serve.err" | grep -Eo '[0-9]+$' || true)"
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { cat "$workdir/serve.err" >&2; return 1; }
  echo "$port"
}

# A field of /proc/PID/status in KiB: kib PID VmRSS
kib() { awk -v k="$2" '$1 == k":" { print $2 }' "/proc/$1/status"; }
