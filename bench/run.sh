#!/usr/bin/env bash
# Measures the figures in the README's performance section.
#   bench/run.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== 1. state-file round trip (load + save)"
"$build/bench/make_state_file" "$work/state.json" 64
cp "$work/state.json" "$work/original.json"
"$build/bench/state_roundtrip" "$work/state.json"
cmp -s "$work/state.json" "$work/original.json" && echo "   written back byte for byte"
TIMEFORMAT='   jq . FILE > OUT (reference): %R s wall'
time jq . "$work/original.json" > "$work/jq.json"

echo "== 2. a run that stops at the pull-request gate (CPU time per process)"
echo '{"data": {"environment": {"scan": {"pull": false}}}}' > "$work/gate.json"
runs=200
TIMEFORMAT="%U %S"
cpu=$( { time (for _ in $(seq $runs); do "$build/src/notewright/notewright" "$work/gate.json" > /dev/null; done) ; } 2>&1 )
base=$( { time (for _ in $(seq $runs); do /bin/true; done) ; } 2>&1 )
awk -v c="$cpu" -v b="$base" -v n=$runs 'BEGIN {
  split(c, x, " "); split(b, y, " ");
  printf "   notewright: %.2f ms user+system per run; /bin/true in the same loop: %.2f ms\n", (x[1] + x[2]) * 1000 / n, (y[1] + y[2]) * 1000 / n }'

echo "== 3. parsing and rendering a 10,000-row table comment"
"$build/bench/table_bench" --benchmark_min_time=1 2>/dev/null | grep -E '^BM_'

echo "== 4. steady-state re-run against the fake GitHub"
steady=$("$root/bench/steady_state.sh" "$build")
echo "   ${steady%%$'\n'*}"

echo "== 5. per-request client overhead on a kept-alive loopback connection"
"$build/bench/client_bench" --benchmark_min_time=2 2>/dev/null | grep -E '^BM_'

echo "== 6. posting 200 findings on diff lines with and without -batch-review"
"$root/bench/batch_review.sh" "$build" | sed 's/^/   /'
