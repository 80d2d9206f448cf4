#!/usr/bin/env bash
# A large file of the fake Drive fetched two ways in the same run: with curl straight from
# the fake's alt=media address, and through POST /connectors/google_drive/download_file.
# Prints each throughput, their ratio, and the server's resident memory at idle and at its
# peak during the download (VmHWM after resetting it through /proc/<pid>/clear_refs).
#
#   bench/drive_download.sh [build folder] [bytes]
#       build folder: holds bench/drive_download_host (default build/bench, Release)
#       bytes:        the file's size (default 2 GiB)
#   SERVER_CORES, FAKE_CORES, CURL_CORES: taskset lists (default 0,1 / 2,3 / 4,5)
#
# Targets: through the server at least 0.35 x direct; at most 64 MiB resident above idle.
set -euo pipefail

build=${1:-${VESK_BENCH_BUILD:-build/bench}}
size=${2:-$((2 * 1024 * 1024 * 1024))}
host="$build/bench/drive_download_host"
server_cores=${SERVER_CORES:-0,1}
fake_cores=${FAKE_CORES:-2,3}
curl_cores=${CURL_CORES:-4,5}
[[ -x "$host" ]] || { echo "no $host: build the drive_download_host target" >&2; exit 2; }

work=$(mktemp -d)
cleanup() {
    exec 3>&- 4>&- 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Each process serves until its standard input (a pipe held open here) closes.
mkfifo "$work/fake.in" "$work/serve.in"
taskset -c "$fake_cores" "$host" fake "$size" <"$work/fake.in" >"$work/fake.out" &
exec 3>"$work/fake.in"
until [[ -s "$work/fake.out" ]]; do sleep 0.1; done
read -r fake_port file_id access_token refresh_token <"$work/fake.out"

taskset -c "$server_cores" "$host" serve "$fake_port" "$access_token" "$refresh_token" \
    <"$work/serve.in" >"$work/serve.out" 2>"$work/serve.err" &
server_pid=$!
exec 4>"$work/serve.in"
until [[ -s "$work/serve.out" ]]; do sleep 0.1; done
read -r server_port <"$work/serve.out"

kib() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$server_pid/status"; }

direct=$(taskset -c "$curl_cores" curl -sS -o /dev/null -w '%{size_download} %{time_total}' \
    -H "Authorization: Bearer $access_token" \
    "http://127.0.0.1:$fake_port/drive/v3/files/$file_id?alt=media")

# One small download first, so that idle means "ready to serve", not "never served".
curl -sS -o /dev/null -X POST -H 'X-Api-Key: bench-key' -H 'Content-Type: application/json' \
    -d "{\"id\": \"$file_id\"}" --max-filesize 1 "http://127.0.0.1:$server_port/connectors/google_drive/download_file" \
    2>/dev/null || true
sleep 1
idle_kib=$(kib VmRSS)
echo 5 >"/proc/$server_pid/clear_refs"  # VmHWM starts again from the present size

through=$(taskset -c "$curl_cores" curl -sS -o /dev/null -w '%{http_code} %{size_download} %{time_total}' \
    -X POST -H 'X-Api-Key: bench-key' -H 'Content-Type: application/json' -d "{\"id\": \"$file_id\"}" \
    "http://127.0.0.1:$server_port/connectors/google_drive/download_file")
peak_kib=$(kib VmHWM)

read -r direct_bytes direct_seconds <<<"$direct"
read -r status through_bytes through_seconds <<<"$through"
[[ "$status" == 200 && "$through_bytes" == "$size" && "$direct_bytes" == "$size" ]] || {
    echo "download failed: status $status, $through_bytes of $size bytes (direct: $direct_bytes)" >&2
    cat "$work/serve.err" >&2
    exit 1
}
awk -v size="$size" -v ds="$direct_seconds" -v ts="$through_seconds" -v idle="$idle_kib" -v peak="$peak_kib" '
BEGIN {
    direct = size / ds / 1e9; through = size / ts / 1e9; above = (peak - idle) / 1024
    printf "file                %.2f GiB\n", size / 1073741824
    printf "direct (curl)       %.3f GB/s  (%.2f s)\n", direct, ds
    printf "through the server  %.3f GB/s  (%.2f s)\n", through, ts
    printf "ratio               %.2f x  (target at least 0.35)\n", through / direct
    printf "server resident     idle %.1f MiB, peak %.1f MiB, above idle %.1f MiB  (target at most 64)\n",
           idle / 1024, peak / 1024, above
    exit (through / direct >= 0.35 && above <= 64) ? 0 : 1
}'
