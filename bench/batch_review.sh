#!/usr/bin/env bash
# Posting 200 review-comment findings on lines of the diff, with and without
# -batch-review, each against a fresh fake GitHub. Reports requests, writes
# and wall time of each run. Without the flag every finding costs the real
# one-second pause, so by default only the first COUNT findings (20) are
# posted that way and the figure for 200 is extrapolated (and labelled so);
# COUNT=200 measures the whole run (about 200 s).
#   bench/batch_review.sh [BUILD_DIR] [COUNT]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
count=${2:-20}
work=$(mktemp -d)
fake_pid=""
trap '[ -n "$fake_pid" ] && kill "$fake_pid" 2>/dev/null; rm -rf "$work"' EXIT

# 200 findings over 20 files, each on a line of its file's diff.
jq -n '
  [range(200) | {uid: "finding-\(.)", from: "sast", commentType: "string", file: "src/file_\(. % 20).c",
                 lineNumber: (. + 1), comment: "Finding number \(.) needs a look."}] as $strings |
  {
    issues: $strings,
    seed: {tokens: {"bench-token": "notewright-bot"},
           pulls: [{owner: "acme", repo: "service", number: 1, headSha: "abc",
                    diff: ([range(20) | {key: "src/file_\(.).c", value: [range(1; 201)]}] | from_entries)}]}
  }' > "$work/gen.json"
jq '.seed' "$work/gen.json" > "$work/seed.json"

# Runs notewright with the flags on the first N findings against a fresh
# fake; prints "REQUESTS WRITES SECONDS".
measure() {
  local n=$1; shift
  "$build/tools/fake_github/fake_github" --seed "$work/seed.json" > "$work/fake.out" &
  fake_pid=$!
  for _ in $(seq 200); do grep -q '^listening on ' "$work/fake.out" 2>/dev/null && break; sleep 0.05; done
  local base="http://$(sed -n 's/^listening on //p' "$work/fake.out")"
  jq --arg base "$base" --argjson n "$n" '{data: {environment: {scan: {pull: true}},
      github: {api: {url: $base}, user: {token: "bench-token"},
               repository: {name: "service", owner: {name: "acme"}, branch: {name: "b"}, pull: {number: 1}}},
      notewright: {issues: .issues[:$n]}}}' "$work/gen.json" > "$work/state.json"
  local start end requests
  start=$(date +%s.%N)
  "$build/src/notewright/notewright" "$@" "$work/state.json" > "$work/run.log"
  end=$(date +%s.%N)
  requests=$(curl -s "$base/_fake/requests")
  local threads
  threads=$(curl -s "$base/_fake/state" | jq '[.pulls[0].reviewThreads[]] | length')
  [ "$threads" -eq "$n" ] || { echo "expected $n review threads, found $threads" >&2; exit 1; }
  kill "$fake_pid"; wait "$fake_pid" 2>/dev/null || true; fake_pid=""
  echo "$(jq length <<<"$requests") $(jq '[.[] | select(.method != "GET" and ((.path | test("graphql") | not) or (.body | test("mutation"))))] | length' <<<"$requests") $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')"
}

read -r req writes secs < <(measure 200 -batch-review)
echo "200 findings with -batch-review: $req requests ($writes writes), $secs s wall"
read -r req writes secs < <(measure "$count")
if [ "$count" -eq 200 ]; then
  echo "200 findings without -batch-review: $req requests ($writes writes), $secs s wall"
else
  awk -v n="$count" -v r="$req" -v w="$writes" -v s="$secs" 'BEGIN {
    printf "%d findings without -batch-review: %d requests (%d writes), %.2f s wall\n", n, r, w, s;
    printf "200 findings without -batch-review, extrapolated from %d: %d requests (%d writes), %.0f s wall\n",
           n, r - w + w * 200 / n, w * 200 / n, s * 200 / n }'
fi
