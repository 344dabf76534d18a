#!/usr/bin/env bash
# A steady-state re-run: the pull request already holds the program's 200
# review threads and 30 table comments for exactly the current findings, so
# the run must read and write nothing. Reports requests, writes and wall time.
#   bench/steady_state.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
work=$(mktemp -d)
fake_pid=""
trap '[ -n "$fake_pid" ] && kill "$fake_pid" 2>/dev/null; rm -rf "$work"' EXIT

# The findings, and the comments an earlier run left for them.
jq -n '
  def header($from; $uid): "#### Automated PR Comment From \($from)\n<!-- \($uid) -->\n<!-- Comment managed by Git Notewright, do not modify! -->\n";
  def table($t): ($t.heads + ["Resolved / Filtered Out"]) as $h |
    "\($t.description)\n| \($h | join(" | ")) |\n" +
    ($h | map("|" + ("-" * (length + 2))) | join("")) + "|\n" +
    ($t.records | map("| " + ((.columns + [":grey_exclamation:"]) | join(" | ")) + " |\n") | join(""));
  [range(200) | {uid: "finding-\(.)", from: "sast", commentType: "string", file: "src/file_\(. % 20).c",
                 lineNumber: (. + 1), comment: "Finding number \(.) needs a look."}] as $strings |
  [range(30) | {uid: "table-\(.)", from: "deps", commentType: "table",
                commentTable: {description: "Dependencies, group \(.)", heads: ["Package", "Version"],
                               records: [range(5) as $r | {columns: ["pkg-\($r)", "1.\($r).0"]}]}}] as $tables |
  {
    state: {data: {environment: {scan: {pull: true}},
                   github: {api: {url: "BASE_URL"}, user: {token: "bench-token"},
                            repository: {name: "service", owner: {name: "acme"}, branch: {name: "b"}, pull: {number: 1}}},
                   notewright: {issues: ($strings + $tables)}}},
    seed: {tokens: {"bench-token": "notewright-bot"},
           pulls: [{owner: "acme", repo: "service", number: 1, headSha: "abc",
                    diff: ([range(20) | {key: "src/file_\(.).c", value: [range(1; 201)]}] | from_entries),
                    reviewThreads: [$strings[] | {path: .file, line: .lineNumber,
                                    comments: [{author: "notewright-bot", body: (header(.from; .uid) + .comment)}]}],
                    issueComments: [$tables[] | {author: "notewright-bot", body: (header(.from; .uid) + table(.commentTable))}]}]}
  }' > "$work/gen.json"
jq '.seed' "$work/gen.json" > "$work/seed.json"

"$build/tools/fake_github/fake_github" --seed "$work/seed.json" > "$work/fake.out" &
fake_pid=$!
for _ in $(seq 200); do grep -q '^listening on ' "$work/fake.out" 2>/dev/null && break; sleep 0.05; done
base="http://$(sed -n 's/^listening on //p' "$work/fake.out")"
jq --arg base "$base" '.state | .data.github.api.url = $base' "$work/gen.json" > "$work/state.json"

start=$(date +%s.%N)
"$build/src/notewright/notewright" "$work/state.json" > "$work/run.log"
end=$(date +%s.%N)
requests=$(curl -s "$base/_fake/requests")
total=$(jq length <<<"$requests")
writes=$(jq '[.[] | select(.method != "GET" and ((.path | test("graphql") | not) or (.body | test("mutation"))))] | length' <<<"$requests")
echo "steady-state re-run: $total requests, $writes writes, $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }') s wall"
jq -r '.[] | "  \(.method) \(.path)"' <<<"$requests"
