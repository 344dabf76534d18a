#!/usr/bin/env bash
# Measures the figures in the README's performance section.
#   bench/run.sh [BUILD_DIR [SECTION...]]
# SECTION: the numbers of the sections to run (all when none is given).
# NW_BENCH_SIZES (default "1 10 180", in MB) and NW_BENCH_ROUNDS (default 3)
# set the file sizes and the repetitions of section 1. The generated files go
# to a temporary directory that is removed afterwards.
# Installs its packages when missing (scripts/deps.sh bench: GNU time beside
# what scripts/build.sh needs to build the benchmarks).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
shift || true
"$root/scripts/deps.sh" bench
sections=" ${*:-1 2 3 4 5 6 7} "
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Whether section $1 is to run.
want() { [[ "$sections" == *" $1 "* ]]; }

# Runs a command RUNS times with standard output to OUT; prints the mean wall
# time and the mean user+system time per run (seconds), and the peak
# resident memory (KiB). The times come from the shell's own clock and
# resource usage over all runs (microseconds, so a run of a millisecond still
# counts); the peak memory from one more run under GNU time, whose own times
# are in hundredths of a second only.
measure() {
  local runs=$1 out=$2
  shift 2
  local TIMEFORMAT='%6R %6U %6S'
  local times
  times=$( { time (for _ in $(seq "$runs"); do "$@" > "$out" 2> /dev/null; done); } 2>&1)
  /usr/bin/time -o "$work/time.txt" -f "%M" "$@" > "$out" 2> /dev/null
  echo "$times $(cat "$work/time.txt")" |
    awk -v n="$runs" '{ printf "%.6f %.6f %d\n", $1 / n, ($2 + $3) / n, $4 }'
}

if want 1; then
echo "== 1. state-file round trip: the program loads the file, stops at the pull-request gate and saves"
echo "   (ratios taken within one round: jq/notewright and notewright/cp; wall time, then CPU time)"
[ -x /usr/bin/time ] || { echo "   needs GNU time (scripts/deps.sh bench installs the Debian package time)"; exit 1; }
nw="$build/src/notewright/notewright"
for mb in ${NW_BENCH_SIZES:-1 10 180}; do
  "$build/bench/make_state_file" "$work/state.json" "$mb" gate > /dev/null
  cp "$work/state.json" "$work/original.json"
  bytes=$(stat -c %s "$work/state.json")
  # Small files finish in milliseconds: repeat each run so start-up is averaged.
  runs=$(( mb >= 100 ? 1 : (mb >= 10 ? 5 : 30) ))
  awk -v b="$bytes" -v n="$runs" 'BEGIN { printf "   %.1f MB, %d run(s) per figure:\n", b / 1e6, n }'
  for round in $(seq "${NW_BENCH_ROUNDS:-3}"); do
    read -r nw_wall nw_cpu nw_rss < <(measure "$runs" /dev/null "$nw" "$work/state.json")
    read -r jq_wall jq_cpu _ < <(measure "$runs" "$work/jq.json" jq . "$work/original.json")
    read -r cp_wall cp_cpu _ < <(measure "$runs" /dev/null cp "$work/original.json" "$work/copy.json")
    awk -v r="$round" -v b="$bytes" -v nw="$nw_wall" -v nc="$nw_cpu" -v rss="$nw_rss" \
        -v jw="$jq_wall" -v jc="$jq_cpu" -v cw="$cp_wall" -v cc="$cp_cpu" 'BEGIN {
      d = 0.00001  # keeps a run too short to measure from dividing by zero
      printf "   round %d: notewright %.4f s (%.4f s CPU, %.0f MB/s), peak RSS %.1f MiB = %.2fx the file; " \
             "jq %.4f s (%.4f CPU); cp %.4f s (%.4f CPU)\n", r, nw, nc, b / (nw + d) / 1e6, rss / 1024,
             rss * 1024 / b, jw, jc, cw, cc
      printf "            jq/notewright %.1fx wall, %.1fx CPU; notewright/cp %.1fx wall, %.1fx CPU\n",
             jw / (nw + d), jc / (nc + d), nw / (cw + d), nc / (cc + d) }'
  done
  if cmp -s "$work/state.json" "$work/original.json"; then
    echo "   written back byte for byte"
  else
    echo "   the file written back differs from the original"
  fi
done
fi

if want 2; then
echo "== 2. a run that stops at the pull-request gate (CPU time per process)"
echo '{"data": {"environment": {"scan": {"pull": false}}}}' > "$work/gate.json"
runs=200
TIMEFORMAT="%U %S"
cpu=$( { time (for _ in $(seq $runs); do "$build/src/notewright/notewright" "$work/gate.json" > /dev/null; done) ; } 2>&1 )
base=$( { time (for _ in $(seq $runs); do /bin/true; done) ; } 2>&1 )
awk -v c="$cpu" -v b="$base" -v n=$runs 'BEGIN {
  split(c, x, " "); split(b, y, " ");
  printf "   notewright: %.2f ms user+system per run; /bin/true in the same loop: %.2f ms\n", (x[1] + x[2]) * 1000 / n, (y[1] + y[2]) * 1000 / n }'
fi

if want 3; then
echo "== 3. parsing and rendering a 10,000-row table comment"
"$build/bench/table_bench" --benchmark_min_time=1 2>/dev/null | grep -E '^BM_'
fi

if want 4; then
echo "== 4. steady-state re-run against the fake GitHub"
steady=$("$root/bench/steady_state.sh" "$build")
echo "   ${steady%%$'\n'*}"
fi

if want 5; then
echo "== 5. per-request client overhead on a kept-alive loopback connection"
"$build/bench/client_bench" --benchmark_min_time=2 2>/dev/null | grep -E '^BM_'
fi

if want 6; then
echo "== 6. posting 200 findings on diff lines with and without -batch-review"
"$root/bench/batch_review.sh" "$build" | sed 's/^/   /'
fi

if want 7; then
echo "== 7. a re-run that resolves 100 of 200 threads and posts 20, with and without -batch-review"
"$root/bench/batch_resolve.sh" "$build" | sed 's/^/   /'
fi
