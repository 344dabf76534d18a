#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz (clang, AddressSanitizer + UBSan)
# and runs each for SECONDS (default 30) on a scratch copy of its seed corpus,
# after replaying the inputs of earlier finds in fuzz/regressions/<target>/.
# Exits non-zero when a target crashes, hangs, leaks or breaks a property; the
# input that did it is kept in build-fuzz/findings/<target>/.
#   fuzz/run.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
case "$seconds" in
  '' | *[!0-9]* | 0) echo "usage: fuzz/run.sh [SECONDS > 0]" >&2; exit 2 ;;
esac
build="$root/build-fuzz"
targets=(state_file response_decode comment_format flags request_build sarif patch)

"$root/scripts/deps.sh"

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
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/%/_fuzz}"
echo "built in $(( $(date +%s) - start )) s"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

passed=0
failed=0
for t in "${targets[@]}"; do
  bin="$build/fuzz/${t}_fuzz"
  findings="$build/findings/$t"
  mkdir -p "$scratch/$t" "$findings"
  cp "$root/fuzz/corpus/$t/"* "$scratch/$t/"
  dirs=("$scratch/$t")
  # Earlier finds are loaded with the corpus, so each is replayed first.
  if [ -d "$root/fuzz/regressions/$t" ] && [ -n "$(ls -A "$root/fuzz/regressions/$t")" ]; then
    dirs+=("$root/fuzz/regressions/$t")
  fi
  echo "== $t: ${seconds} s"
  log="$build/findings/$t.log"
  if "$bin" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$findings/" "${dirs[@]}" >"$log" 2>&1; then
    passed=$((passed + 1))
    grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true
  else
    failed=$((failed + 1))
    echo "$t FAILED; log $log, input in $findings/:" >&2
    grep -E -A40 '^==[0-9]+==ERROR|^SUMMARY|property violated|runtime error|ALARM' "$log" | head -30 >&2 || tail -40 "$log" >&2
  fi
done

echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
