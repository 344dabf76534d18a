#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz (clang, AddressSanitizer + UBSan)
# and runs each for SECONDS (default 30) on a scratch copy of its seed corpus,
# after replaying the inputs of earlier finds in fuzz/regressions/<target>/.
# Exits non-zero when a target crashes, hangs, leaks or breaks a property; the
# input that did it is kept in build-fuzz/findings/<target>/. The targets run
# one after another, or NW_FUZZ_JOBS at a time (each on one core, for SECONDS
# as well). With --build-only it builds them and stops.
#   fuzz/run.sh [--build-only | SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_only=false
if [ "${1:-}" = --build-only ]; then
  build_only=true
  shift
fi
seconds=${1:-30}
case "$seconds" in
  '' | *[!0-9]* | 0) echo "usage: fuzz/run.sh [--build-only | SECONDS > 0]" >&2; exit 2 ;;
esac
jobs=${NW_FUZZ_JOBS:-1}
build="$root/build-fuzz"
targets=(state_file response_decode comment_format flags request_build sarif patch)

"$root/scripts/deps.sh" program fuzz

# The code needs std::expected, which libstdc++ offers to clang 16 and later
# only; take CC/CXX when given, else the newest clang that compiles it.
probe() {
  printf '#include <expected>\nstd::expected<int, int> x;\n' |
    "$1" -std=c++2b -fsyntax-only -x c++ - >/dev/null 2>&1
}
if [ -z "${CXX:-}" ]; then
  for v in 21 20 19 18 17 16 ""; do
    cand=clang++${v:+-$v}
    if command -v "$cand" >/dev/null && probe "$cand"; then
      CXX=$cand
      CC=clang${v:+-$v}
      break
    fi
  done
fi
if [ -z "${CXX:-}" ] || ! probe "$CXX"; then
  echo "fuzz/run.sh: no clang++ that compiles std::expected (clang 16 or later, with its" >&2
  echo "libclang-rt package for libFuzzer) was found; set CXX and CC to one." >&2
  exit 1
fi
export CC=${CC:-clang} CXX

echo "== fuzz targets: building with $CXX in build-fuzz"
start=$(date +%s)
cmake -S "$root" -B "$build" -G Ninja -DNW_FUZZ=ON -DNW_SANITIZE=ON -DNW_WERROR=ON \
  -DBUILD_TESTING=OFF -DNW_BENCH=OFF >/dev/null
cmake --build "$build" -j"${NW_JOBS:-$(nproc)}" --target "${targets[@]/%/_fuzz}"
echo "built in $(( $(date +%s) - start )) s"
$build_only && exit 0

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Runs one target; its verdict lands in $scratch/$t.verdict, its report in
# $scratch/$t.report.
fuzz_target() {
  local t=$1
  local bin="$build/fuzz/${t}_fuzz"
  local findings="$build/findings/$t"
  mkdir -p "$scratch/$t" "$findings"
  cp "$root/fuzz/corpus/$t/"* "$scratch/$t/"
  local dirs=("$scratch/$t")
  # Earlier finds are loaded with the corpus, so each is replayed first.
  if [ -d "$root/fuzz/regressions/$t" ] && [ -n "$(ls -A "$root/fuzz/regressions/$t")" ]; then
    dirs+=("$root/fuzz/regressions/$t")
  fi
  local log="$build/findings/$t.log"
  if "$bin" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$findings/" "${dirs[@]}" >"$log" 2>&1; then
    echo passed > "$scratch/$t.verdict"
    { echo "== $t: ${seconds} s"; grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true; } > "$scratch/$t.report"
  else
    echo failed > "$scratch/$t.verdict"
    {
      echo "== $t: ${seconds} s"
      echo "$t FAILED; log $log, input in $findings/:"
      grep -E -A40 '^==[0-9]+==ERROR|^SUMMARY|property violated|runtime error|ALARM' "$log" | head -30 || tail -40 "$log"
    } > "$scratch/$t.report"
  fi
}

running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_target "$t" &
  running=$((running + 1))
done
wait || true

passed=0
failed=0
for t in "${targets[@]}"; do
  cat "$scratch/$t.report"
  if [ "$(cat "$scratch/$t.verdict" 2>/dev/null)" = passed ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done

echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
