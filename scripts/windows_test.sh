#!/usr/bin/env bash
# Tests the Windows build under Wine (in a Wine prefix inside BUILD_DIR):
#  1. the unit suites, cross-built by scripts/windows_build.sh, through CTest;
#  2. the end-to-end and command-line suites, built for this machine (in
#     LINUX_BUILD_DIR, by scripts/build.sh, when not given), against
#     notewright.exe and notewright-import.exe through wrappers that run them
#     under Wine; the cases that cannot apply to Windows say so and skip;
#  3. the DLL search of the programs themselves: a libcurl.dll in the current
#     folder is never loaded, one beside the program is;
#  4. the console's Ctrl+C, on a pseudo-terminal (where Wine gives a console);
#  5. the demo's two runs, with the same output, requests and pull request
#     as the Linux build's (and both runs' times).
#   scripts/windows_test.sh BUILD_DIR [LINUX_BUILD_DIR]
# NW_JOBS sets the number of suites (and shards) run at the same time.
# Ends with "N passed, N failed" over all suites.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: scripts/windows_test.sh BUILD_DIR [LINUX_BUILD_DIR]}
mkdir -p "$build"
build=$(cd "$build" && pwd)
linux=${2:-"$build/linux"}
jobs=${NW_JOBS:-$(nproc)}

"$root/scripts/windows_build.sh" "$build" > /dev/null 2> "$build/windows_build.log" ||
  { cat "$build/windows_build.log" >&2; exit 1; }
[ -x "$build/wine/run" ] || { echo "windows test: no Wine (scripts/deps.sh windows installs it)" >&2; exit 1; }
if [ ! -x "$linux/tests/e2e/e2e_test" ] || [ $# -lt 2 ]; then
  NW_JOBS=$jobs "$root/scripts/build.sh" "$linux" -DNW_BENCH=OFF >&2
fi
run="$build/wine/run"
# The prefix is made once; its first start takes a few seconds.
"$run" cmd /c exit >/dev/null 2>&1 || true

passed=0
failed=0
failures=()
count() {  # NAME, EXIT CODE
  if [ "$2" -eq 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failures+=("$1")
  fi
}

echo "== unit suites under Wine"
# The fake GitHub's own suite is left to the build machine's test suite: the
# fake serves every suite from there, and its Windows build is no product.
code=0
ctest --test-dir "$build" --output-on-failure -j"$jobs" -E '^fake_github_test$' || code=$?
count "unit suites" "$code"

# Wrappers in the layout the end-to-end suites expect of a build folder.
programs="$build/programs"
rm -rf "$programs"
mkdir -p "$programs/src/notewright" "$programs/src/importer"
for p in notewright/notewright importer/notewright-import; do
  printf '%s\n' '#!/bin/sh' "exec '$run' '$build/src/$p.exe' \"\$@\"" > "$programs/src/$p"
  chmod +x "$programs/src/$p"
done
# Windows passes a program the full path of its file, in Wine's drive Z:.
started_as="Z:$(echo "$build/src/notewright/notewright.exe" | tr / '\\')"

echo
echo "== end-to-end and command-line suites against the .exe files"
logs="$build/suite-logs"
rm -rf "$logs"
mkdir -p "$logs"
shards=$jobs
[ "$shards" -ge 1 ] || shards=1
suites=(tests/e2e/e2e_test tests/e2e/import_e2e_test tests/e2e/scanned_commit_e2e_test src/sdk/sdk_cli_test)
pids=()
names=()
for suite in "${suites[@]}"; do
  for ((i = 0; i < shards; i++)); do
    name="$(basename "$suite").$i"
    (
      cd "$build"
      env NW_BUILD_DIR="$programs" NW_SOURCE_DIR="$root" NW_PROGRAMS_OS=windows \
        NW_NOTEWRIGHT_PROGRAM="$programs/src/notewright/notewright" NW_NOTEWRIGHT_STARTED_AS="$started_as" \
        GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i "$linux/$suite" > "$logs/$name.log" 2>&1 < /dev/null
    ) &
    pids+=($!)
    names+=("$name")
    # At most `jobs` shards at a time.
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 0.2; done
  done
done
for k in "${!pids[@]}"; do
  code=0
  wait "${pids[$k]}" || code=$?
  if [ "$code" -ne 0 ]; then
    echo "---- ${names[$k]}: exit $code"
    cat "$logs/${names[$k]}.log"
  fi
  count "${names[$k]}" "$code"
done
grep -h -E '^\[  (PASSED|SKIPPED|FAILED) ' "$logs"/*.log | sed 's/ (.*//' | sort | uniq -c | sort -rn | head -40

echo
echo "== the programs' DLL search"
dlltest="$build/dll-search"
rm -rf "$dlltest"
mkdir -p "$dlltest/alone" "$dlltest/cwd"
cp "$build/src/notewright/notewright.exe" "$dlltest/alone/"
# A libcurl.dll that is no library at all: loading it would fail otherwise.
echo "not a DLL" > "$dlltest/cwd/libcurl.dll"
state='{"data":{"github":{"repository":{"name":"w","pull":{"number":7},"owner":{"name":"a"},"branch":{"name":"b"}},"user":{"token":"t"},"api":{"url":"http://127.0.0.1:9"}},"notewright":{"issues":[]},"environment":{"scan":{"pull":true}}}}'
echo "$state" > "$dlltest/cwd/state.json"
code=0
out=$(cd "$dlltest/cwd" && PATH="$dlltest/cwd:$PATH" "$run" "$dlltest/alone/notewright.exe" state.json 2>&1) || code=$?
if [ "$code" -eq 127 ] && [[ "$out" == *"fatal: cannot load libcurl.dll: "* ]]; then
  echo "without a DLL beside it the program does not take the current folder's: exit 127, $out"
  count "dll search: current folder" 0
else
  echo "FAILED: a program with no libcurl.dll beside it ended with $code: $out"
  count "dll search: current folder" 1
fi
cp "$build/stage/libcurl.dll" "$dlltest/alone/"
code=0
out=$(cd "$dlltest/cwd" && "$run" "$dlltest/alone/notewright.exe" state.json 2>&1) || code=$?
if [[ "$out" != *"cannot load"* ]] && [[ "$out" == *"127.0.0.1:9"* || "$out" == *"onnect"* ]]; then
  echo "with the DLL beside it the program loads that one and makes its request (exit $code)"
  count "dll search: beside the program" 0
else
  echo "FAILED: with libcurl.dll beside it: exit $code: $out"
  count "dll search: beside the program" 1
fi

echo
echo "== Ctrl+C on a console"
# Wine gives a program a console when it runs on a terminal: on a
# pseudo-terminal of script(1) the platform test that sends Ctrl+C runs
# instead of skipping. The console draws the text with cursor moves, so the
# spaces are gone from what comes back.
console_test=WindowsPlatformTest.ConsoleStopsEndAtOnceUnlessHeldBack
code=0
out=$(script -qec "'$run' '$build/src/base/base_test.exe' --gtest_filter=$console_test --gtest_color=no" /dev/null \
  < /dev/null 2>&1 | tr -d '\r ' | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g') || code=$?
if [ "$code" -eq 0 ] && [[ "$out" == *"[OK]$console_test"* ]]; then
  echo "$console_test passed on a console"
  count "console" 0
else
  echo "FAILED: $console_test on a console (exit $code): $out"
  count "console" 1
fi

echo
echo "== the demo: notewright.exe against the Linux build"
# Both programs run the demo's two runs, each against a fake GitHub of its
# own; their output and what the pull request holds after must be the same.
demo="$build/demo"
rm -rf "$demo"
mkdir -p "$demo"
fake_pids=()
trap 'for p in "${fake_pids[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT
demo_run() {  # NAME PROGRAM...
  local name=$1
  shift
  "$linux/tools/fake_github/fake_github" --seed "$root/scripts/demo/seed.json" > "$demo/$name.fake" &
  fake_pids+=($!)
  for _ in $(seq 100); do
    grep -q '^listening on ' "$demo/$name.fake" 2>/dev/null && break
    sleep 0.05
  done
  local base start
  base="http://$(sed -n 's/^listening on //p' "$demo/$name.fake")"
  start=$(date +%s%N)
  for input in run1 run2; do
    sed "s|BASE_URL|$base|" "$root/scripts/demo/$input.json" > "$demo/$name.state.json"
    echo "==== $input"
    # Wine's own loader may report glibc's view of its exit now and then
    # ("Inconsistency detected by ld.so: dl-fini.c ..."): not the program's.
    "$@" "$demo/$name.state.json" 2>&1 | sed "s|$base|BASE_URL|g" | grep -v '^Inconsistency detected by ld.so: ' || true
  done > "$demo/$name.out"
  echo $((($(date +%s%N) - start) / 1000000)) > "$demo/$name.ms"
  # The requests as the fake saw them, and the pull request at the end. Two
  # headers differ by build: the fake's port, and the encodings libcurl
  # takes (Debian's also brotli and zstd; the Windows DLL gzip and deflate).
  { curl -s "$base/_fake/requests" | jq 'map(.headers |= del(.Host, ."Accept-Encoding"))'
    curl -s "$base/_fake/state"; } | sed "s|$base|BASE_URL|g" > "$demo/$name.github"
  kill "${fake_pids[-1]}" 2>/dev/null || true
}
demo_run linux "$linux/src/notewright/notewright"
demo_run windows "$run" "$build/src/notewright/notewright.exe"
if cmp -s "$demo/linux.out" "$demo/windows.out" && cmp -s "$demo/linux.github" "$demo/windows.github"; then
  echo "the same output, requests and pull request ($(wc -l < "$demo/linux.out") lines); the two runs took" \
    "$(cat "$demo/linux.ms") ms on Linux, $(cat "$demo/windows.ms") ms under Wine"
  count "demo" 0
else
  echo "FAILED: the Windows build's demo differs from the Linux build's:"
  diff "$demo/linux.out" "$demo/windows.out" || true
  diff "$demo/linux.github" "$demo/windows.github" | head -40 || true
  count "demo" 1
fi

echo
[ ${#failures[@]} -eq 0 ] || echo "failed: ${failures[*]}"
echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
