#!/usr/bin/env bash
# A re-run on a pull request that holds 200 of the program's review threads
# (posted by one batched run), on which 100 findings are gone and 20 are new:
# with -batch-review (the gone threads resolved 50 to a request) and without
# (one request, and one-second pause, per thread and per comment), each
# against a fresh fake GitHub. Reports the re-run's requests, writes and wall
# time. Without the flag every write costs the real pause, so by default only
# COUNT (10) findings are gone and COUNT/5 new there and the figure for 100 is
# extrapolated (and labelled so); COUNT=100 measures the whole run (about
# 2 minutes).
#   bench/batch_resolve.sh [BUILD_DIR] [COUNT]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
count=${2:-10}
work=$(mktemp -d)
fake_pid=""
trap '[ -n "$fake_pid" ] && kill "$fake_pid" 2>/dev/null; rm -rf "$work"' EXIT

# 200 findings over 20 files, then 20 more, each on a line of its file's diff.
jq -n '
  def finding($name; $i): {uid: "\($name)-\($i)", from: "sast", commentType: "string",
                           file: "src/file_\($i % 20).c", lineNumber: ($i + 1), comment: "Finding \($i)."};
  {
    posted: [range(200) | finding("finding"; .)],
    new: [range(200; 220) | finding("new"; .)],
    seed: {tokens: {"bench-token": "notewright-bot"},
           pulls: [{owner: "acme", repo: "service", number: 1, headSha: "abc",
                    diff: ([range(20) | {key: "src/file_\(.).c", value: [range(1; 221)]}] | from_entries)}]}
  }' > "$work/gen.json"
jq '.seed' "$work/gen.json" > "$work/seed.json"

# The state file for the findings jq filter $1 selects from gen.json.
state() {
  jq --arg base "$base" "{data: {environment: {scan: {pull: true}},
      github: {api: {url: \$base}, user: {token: \"bench-token\"},
               repository: {name: \"service\", owner: {name: \"acme\"}, branch: {name: \"b\"}, pull: {number: 1}}},
      notewright: {issues: ($1)}}}" "$work/gen.json" > "$work/state.json"
}

# Posts the 200 findings in one batched run against a fresh fake, then re-runs
# with the flags given, the first GONE findings gone and NEW new ones; prints
# "REQUESTS WRITES SECONDS OPEN" of the re-run (OPEN: the open threads after it).
measure() {
  local gone=$1 new=$2; shift 2
  "$build/tools/fake_github/fake_github" --seed "$work/seed.json" > "$work/fake.out" &
  fake_pid=$!
  for _ in $(seq 200); do grep -q '^listening on ' "$work/fake.out" 2>/dev/null && break; sleep 0.05; done
  base="http://$(sed -n 's/^listening on //p' "$work/fake.out")"
  state '.posted'
  "$build/src/notewright/notewright" -batch-review "$work/state.json" > "$work/post.log"
  curl -s -X DELETE "$base/_fake/requests" > /dev/null
  state ".posted[$gone:] + .new[:$new]"
  local start end requests open
  start=$(date +%s.%N)
  "$build/src/notewright/notewright" "$@" "$work/state.json" > "$work/run.log"
  end=$(date +%s.%N)
  requests=$(curl -s "$base/_fake/requests")
  open=$(curl -s "$base/_fake/state" | jq '[.pulls[0].reviewThreads[] | select(.resolved | not)] | length')
  [ "$open" -eq $((200 - gone + new)) ] || { echo "expected $((200 - gone + new)) open threads, found $open" >&2; exit 1; }
  kill "$fake_pid"; wait "$fake_pid" 2>/dev/null || true; fake_pid=""
  echo "$(jq length <<<"$requests") $(jq '[.[] | select(.method != "GET" and ((.path | test("graphql") | not) or (.body | test("mutation"))))] | length' <<<"$requests") $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }') $open"
}

read -r req writes secs open < <(measure 100 20 -batch-review)
echo "re-run, 100 of 200 gone and 20 new, with -batch-review: $req requests ($writes writes), $secs s wall, $open threads open"
read -r req writes secs open < <(measure "$count" $((count / 5)))
if [ "$count" -eq 100 ]; then
  echo "re-run, 100 of 200 gone and 20 new, without -batch-review: $req requests ($writes writes), $secs s wall, $open threads open"
else
  awk -v n="$count" -v r="$req" -v w="$writes" -v s="$secs" 'BEGIN {
    printf "re-run, %d of 200 gone and %d new, without -batch-review: %d requests (%d writes), %.2f s wall\n", n, n / 5, r, w, s;
    printf "re-run, 100 gone and 20 new, without -batch-review, extrapolated from %d: %d requests (%d writes), %.0f s wall\n",
           n, r - w + w * 100 / n, w * 100 / n, s * 100 / n }'
fi
