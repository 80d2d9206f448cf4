#!/usr/bin/env bash
# Mail composition against its npm anchors, in one run: bench_gmail_compose (GMime,
# compose + serialise + base64url) and gmail_compose_anchors.mjs (mailparser parsing the
# same bytes, nodemailer's MailComposer composing the same content). Prints the three
# rates and the ratios; the targets are at least 5x mailparser and 3x MailComposer.
#   bench/gmail_compose.sh [build dir]   (default VESK_BENCH_BUILD, else build/bench)
set -euo pipefail
build=${1:-${VESK_BENCH_BUILD:-build/bench}}
here=$(cd "$(dirname "$0")" && pwd)
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
ours=$(VESK_GMAIL_CORPUS_DIR="$corpus" "$build/bench/bench_gmail_compose" --benchmark_format=json |
  node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>{const b=JSON.parse(s).benchmarks[0];console.log(b.bytes_per_second)})')
anchors=$(node "$here/gmail_compose_anchors.mjs" "$corpus")
node -e '
const ours = Number(process.argv[1]); const a = JSON.parse(process.argv[2]);
const mb = (x) => (x / 1048576).toFixed(1) + " MB/s";
console.log(`GMime compose+encode: ${mb(ours)}`);
console.log(`mailparser parse:     ${mb(a.mailparser.bytes_per_second)} (${(ours / a.mailparser.bytes_per_second).toFixed(1)}x, target 5x)`);
console.log(`MailComposer compose: ${mb(a.mailcomposer.bytes_per_second)} (${(ours / a.mailcomposer.bytes_per_second).toFixed(1)}x, target 3x)`);
' "$ours" "$anchors"
