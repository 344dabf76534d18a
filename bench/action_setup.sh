#!/usr/bin/env bash
# Measures the figures the README gives for the action's first step, on this
# checkout:
#   1. the set-up step at a release tag, against a local file server (python3's
#      http.server on loopback) standing in for the release, serving the real
#      release files: SHA256SUMS, then the tarball, checked, unpacked, put on
#      PATH;
#   2. the set-up step at a branch, which only works out the cache key from the
#      sources the build reads;
#   3. unpacking the archive the cache holds, made and unpacked with the tar
#      and zstd options actions/cache uses on Linux;
#   4. the build a job without a cached build runs (scripts/action/build.sh)
#      from scratch, with the packages installed, on two cores and on all.
# Figures 1-3 are 10 timed runs each (after one run that is not counted),
# printed as min/median/max in milliseconds; 4 is one run each, in seconds.
# The times come from the shell's own clock (EPOCHREALTIME), around the
# command alone; what each run left is checked after its time is taken.
#   bench/action_setup.sh BUILD_DIR [OUT_DIR]
# BUILD_DIR/action-setup keeps the portable build the release files come
# from (scripts/release.sh's build folder), so a later run does not build it
# again. OUT_DIR: release files to serve; made there by scripts/release.sh
# when it holds no SHA256SUMS, in a temporary folder when not given.
# Installs the portable build's packages when missing (scripts/deps.sh
# portable); needs curl, python3 and zstd besides.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: bench/action_setup.sh BUILD_DIR [OUT_DIR]}
out=${2:-}
runs=10
for tool in curl python3 zstd unzstd zstdmt; do
  command -v "$tool" >/dev/null || { echo "action_setup: $tool is missing" >&2; exit 1; }
done
"$root/scripts/deps.sh" portable
mkdir -p "$build/action-setup"
portable=$(cd "$build/action-setup" && pwd)/portable
work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The milliseconds between two readings of EPOCHREALTIME.
elapsed_ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f\n", (b - a) * 1000 }'; }
# Min, median and max of the numbers in FILE, one a line.
spread() {
  sort -n "$1" | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "   min %.1f, median %.1f, max %.1f ms (%d runs)\n", v[1], m, v[NR], NR }'
}
# Runs PREPARE, then times COMMAND... and runs CHECK after it, once untimed
# and then $runs times; prints the spread. PREPARE and CHECK are function
# names; a failing COMMAND or CHECK stops the script.
timed_runs() {
  local prepare=$1 check=$2
  shift 2
  : > "$work/times"
  local i t0 t1
  for i in $(seq 0 "$runs"); do
    "$prepare"
    t0=$EPOCHREALTIME
    "$@" > "$work/run.out" 2>&1 || { cat "$work/run.out" >&2; exit 1; }
    t1=$EPOCHREALTIME
    "$check" || { echo "action_setup: the run left the wrong result" >&2; cat "$work/run.out" >&2; exit 1; }
    [ "$i" -eq 0 ] || elapsed_ms "$t0" "$t1" >> "$work/times"
  done
  spread "$work/times"
}

echo "== on $(nproc) cores, $(date -u '+%Y-%m-%d %H:%M UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg)"

# The release files.
if [ -z "$out" ]; then
  out="$work/release"
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
if [ ! -f "$out/SHA256SUMS" ]; then
  echo "== making the release files (scripts/release.sh) in $out"
  # The build's progress goes to a log, shown when the build fails.
  "$root/scripts/release.sh" "$out" "$portable" 2> "$work/release.log" | sed 's/^/   /' ||
    { cat "$work/release.log" >&2; exit 1; }
fi
arch=$(uname -m)
case "$arch" in
  x86_64 | amd64) arch=x86_64 ;;
  aarch64 | arm64) arch=arm64 ;;
esac
tarball=$(sed -n "s/^[0-9a-f]\{64\}  \(notewright-.*-linux-$arch\.tar\.gz\)\$/\1/p" "$out/SHA256SUMS" | head -1)
[ -n "$tarball" ] && [ -f "$out/$tarball" ] || { echo "action_setup: $out holds no tarball for linux-$arch" >&2; exit 1; }
version=${tarball#notewright-}
version=${version%-linux-*}
bytes=$(stat -c %s "$out/$tarball")

# The set-up step as the action runs it (REF, the release folder's URL),
# with a runner's temporary folder and step files of its own for each run.
step() {
  RUNNER_TEMP="$work/runner" GITHUB_OUTPUT="$work/runner/output" GITHUB_PATH="$work/runner/path" \
    NOTEWRIGHT_ACTION_REPOSITORY=acme/notewright NOTEWRIGHT_ACTION_REF=$1 NOTEWRIGHT_RELEASE_URL=${2:-} \
    "$root/scripts/action/setup.sh"
}
fresh_runner() {
  rm -rf "$work/runner"
  mkdir -p "$work/runner"
}

python3 -u -m http.server --bind 127.0.0.1 --directory "$out" 0 > "$work/server.out" 2> "$work/requests" &
server_pid=$!
for _ in $(seq 100); do
  grep -q 'port [0-9]' "$work/server.out" 2>/dev/null && break
  sleep 0.05
done
port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$work/server.out" | head -1)
[ -n "$port" ] || { echo "action_setup: the file server did not start" >&2; exit 1; }

# 1. The release path: the programs it put on PATH must be this release's.
released() {
  grep -qx 'mode=release' "$work/runner/output" &&
    [ "$("$(cat "$work/runner/path")/notewright" -version)" = "notewright $version" ]
}
echo "== 1. the set-up step at v$version, the release served from loopback ($tarball, $bytes bytes)"
timed_runs fresh_runner released step "v$version" "http://127.0.0.1:$port"
echo "   requests served: $(grep -c '"GET ' "$work/requests") ($((runs + 1)) runs of SHA256SUMS and the tarball)"
kill "$server_pid" 2>/dev/null || true
wait "$server_pid" 2>/dev/null || true
server_pid=""
# The programs the release put on PATH: the portable build the cache keeps.
cp -a "$(cat "$work/runner/path")" "$work/programs"

# 2. The cache key at a branch.
keyed() { grep -qx 'mode=build' "$work/runner/output" && grep -q '^cache-key=notewright-' "$work/runner/output"; }
echo "== 2. the set-up step at a branch: the cache key of these sources"
timed_runs fresh_runner keyed step main
key=$(sed -n 's/^cache-key=//p' "$work/runner/output")
cache_dir=$(sed -n 's/^cache-dir=//p' "$work/runner/output")

# 3. The archive the cache holds: actions/cache lists the path relative to
# the workspace in a manifest, packs it with "zstdmt --long=30" and unpacks
# it with "unzstd --long=30", with -P and -C the workspace both ways.
mkdir -p "$work/runner/workspace" "$cache_dir"
cp -a "$work/programs" "$cache_dir/bin"
(cd "$work/runner/workspace" && realpath --relative-to=. "$cache_dir") > "$work/manifest.txt"
tar --posix -cf "$work/cache.tzst" --exclude "$work/cache.tzst" -P -C "$work/runner/workspace" \
  --files-from "$work/manifest.txt" --use-compress-program "zstdmt --long=30"
archive=$(stat -c %s "$work/cache.tzst")
empty_cache_dir() { rm -rf "$cache_dir"; }
restored() {
  cmp -s "$cache_dir/bin/notewright" "$work/programs/notewright" &&
    cmp -s "$cache_dir/bin/notewright-import" "$work/programs/notewright-import"
}
echo "== 3. unpacking the archive the cache holds for $key ($archive bytes)"
timed_runs empty_cache_dir restored \
  tar -xf "$work/cache.tzst" -P -C "$work/runner/workspace" --use-compress-program "unzstd --long=30"

# 4. The build step with no cached build: a runner's temporary folder of its
# own each time, so nothing of an earlier build is reused (the simdjson
# source is fetched again too).
build_step() {  # JOBS
  rm -rf "$work/runner/_build" "$cache_dir"
  mkdir -p "$work/runner/_build"
  local t0 t1
  t0=$EPOCHREALTIME
  NW_JOBS=$1 RUNNER_TEMP="$work/runner/_build" NOTEWRIGHT_CACHE_DIR="$cache_dir" \
    "$root/scripts/action/build.sh" > "$work/build.out" 2>&1 || { cat "$work/build.out" >&2; exit 1; }
  t1=$EPOCHREALTIME
  [ -x "$cache_dir/bin/notewright" ] && [ -x "$cache_dir/bin/notewright-import" ] ||
    { echo "action_setup: the build left no programs in $cache_dir/bin" >&2; exit 1; }
  awk -v j="$1" -v a="$t0" -v b="$t1" 'BEGIN { printf "   NW_JOBS=%d: %.1f s\n", j, b - a }'
}
missing=$("$root/scripts/deps.sh" --missing portable)
[ -z "$missing" ] || { echo "action_setup: packages still missing: $missing" >&2; exit 1; }
echo "== 4. the build step (scripts/action/build.sh) from scratch, the packages installed, once each"
build_step 2
build_step "$(nproc)"
t0=$EPOCHREALTIME
"$root/scripts/simdjson_source.sh" "$work/simdjson" > /dev/null 2>&1
t1=$EPOCHREALTIME
echo "   of which the simdjson source's fetch: $(elapsed_ms "$t0" "$t1") ms (measured once, by itself)"
