#!/usr/bin/env bash
# The action's posting step (scripts/action/post.sh) as the posting workflow
# for forks runs it: the built importer and notewright against the fake
# GitHub, in a workspace where the downloaded artifact put SARIF files whose
# names a fork chose. A name such as "--out=x.sarif" or "--help=.sarif" that
# the input's glob matches is read as a SARIF file (or refused as invalid
# SARIF, naming it), never as an option; afterwards no file in the workspace
# holds the token.
# Needs NW_BUILD_DIR (a test build) for the programs and the fake GitHub.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${NW_BUILD_DIR:?NW_BUILD_DIR names the test build}
token=ghs_postStepToken7Qx2
head=0123456789abcdef0123456789abcdef01234567

work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/bin"
cp "$build/src/notewright/notewright" "$build/src/importer/notewright-import" "$work/bin/"
seed="{\"tokens\":{\"$token\":\"nw-bot\"},\"pulls\":[{\"owner\":\"acme\",\"repo\":\"widgets\",\"number\":7,"
seed+="\"headRef\":\"feature\",\"headSha\":\"$head\",\"diff\":{\"src/a.cc\":[10,11,12]}}]}"
printf '%s' "$seed" > "$work/seed.json"
printf '{"action":"opened","number":7,"pull_request":{"number":7,"head":{"ref":"feature","sha":"%s"}}}' \
  "$head" > "$work/event.json"

"$build/tools/fake_github/fake_github" --seed "$work/seed.json" > "$work/server.out" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
  grep -q '^listening on ' "$work/server.out" 2>/dev/null && break
  sleep 0.05
done
api=$(sed -n 's/^listening on \(127\.0\.0\.1:[0-9]*\)$/http:\/\/\1/p' "$work/server.out")
[ -n "$api" ] || { echo "the fake GitHub did not start: $(cat "$work/server.out")"; exit 1; }
# The number of review threads on the pull request.
threads() {
  curl -sS "$api/_fake/state" |
    python3 -c 'import json, sys; print(sum(len(p.get("reviewThreads") or []) for p in json.load(sys.stdin)["pulls"]))'
}

# SARIF with one result of RULE on LINE of src/a.cc, in the diff.
sarif() {
  printf '{"version":"2.1.0","runs":[{"tool":{"driver":{"name":"scan-tool","rules":[]}},"results":[{"ruleId":"%s",' "$1"
  printf '"level":"warning","message":{"text":"Found by %s."},"locations":[{"physicalLocation":' "$1"
  printf '{"artifactLocation":{"uri":"src/a.cc"},"region":{"startLine":%d}}}]}]}]}' "$2"
}

# Runs COMMAND... in the workspace as a step of the posting job would, with
# the SARIF input in NOTEWRIGHT_SARIF; its code in $code, its output in
# $work/out.
run_step() {
  code=0
  (cd "$ws" && env -u GITHUB_HEAD_REF PATH="$work/bin:$PATH" TMPDIR="$work/tmp" GITHUB_ACTIONS=true \
    GITHUB_WORKSPACE="$ws" GITHUB_REPOSITORY=acme/widgets GITHUB_EVENT_NAME=pull_request \
    GITHUB_EVENT_PATH="$work/event.json" GITHUB_API_URL="$api" GITHUB_OUTPUT="$work/output" \
    GITHUB_STEP_SUMMARY="$work/summary.md" NOTEWRIGHT_TOKEN="$token" NOTEWRIGHT_SARIF="${NOTEWRIGHT_SARIF:-}" \
    NOTEWRIGHT_MIN_LEVEL=note NOTEWRIGHT_BATCH_REVIEW=true timeout -k 5 60 "$@") > "$work/out" 2>&1 || code=$?
}
# A fresh workspace with src/a.cc of 20 lines.
fresh_workspace() {
  ws="$work/ws"
  rm -rf "$ws" "$work/tmp"
  mkdir -p "$ws/src" "$work/tmp"
  for i in $(seq 20); do echo "int v$i = $i;"; done > "$ws/src/a.cc"
}

failed=0
passed=0
fail() {
  echo "FAIL $case: $*"
  echo "---- output:"
  cat "$work/out"
  failed=$((failed + 1))
}

# Each case: name | the files in the workspace (NAME=CONTENT, CONTENT "sarif
# RULE LINE" or text, separated by ";") | the sarif input ("$ws" the
# workspace) | exit code | text the output holds | review threads posted.
cases=(
  "--out=x.sarif beside another file|--out=x.sarif=sarif R1 10;scan.sarif=sarif R2 11|*.sarif|0|2 results in 2 files|2"
  "--help=.sarif alone|--help=.sarif=sarif R1 10|*.sarif|0|1 result in 1 file|1"
  "--help=.sarif that is no SARIF|--help=.sarif=not JSON;scan.sarif=sarif R2 11|*.sarif|2|notewright-import: ./--help=.sarif: invalid JSON|0"
  "an absolute glob|--out=x.sarif=sarif R1 10|\$ws/*.sarif|0|1 result in 1 file|1"
  "the README's folder input|sarif/-h.sarif=sarif R1 10;sarif/--out=x.sarif=sarif R2 11|sarif|0|2 results in 2 files|2"
)
for c in "${cases[@]}"; do
  IFS='|' read -r case files input want_code want_text want_threads <<<"$c"
  fresh_workspace
  IFS=';' read -r -a entries <<<"$files"
  for entry in "${entries[@]}"; do
    name=${entry%%=sarif *}
    if [ "$name" != "$entry" ]; then
      read -r rule line <<<"${entry#*=sarif }"
      content=$(sarif "$rule" "$line")
    else
      name=${entry%=*}
      content=${entry##*=}
    fi
    mkdir -p "$(dirname "$ws/$name")"
    printf '%s' "$content" > "$ws/$name"
  done
  curl -sS -X PUT --data-binary "@$work/seed.json" "$api/_fake/state" > /dev/null
  NOTEWRIGHT_SARIF=${input//\$ws/$ws} run_step "$root/scripts/action/post.sh"
  if [ "$code" != "$want_code" ]; then
    fail "exit code $code, expected $want_code"
    continue
  fi
  if ! grep -qF -- "$want_text" "$work/out"; then
    fail "the output lacks: $want_text"
    continue
  fi
  if [ "$(threads)" != "$want_threads" ]; then
    fail "$(threads) review threads, expected $want_threads"
    continue
  fi
  holding=$(grep -rlF -- "$token" "$ws" "$work/tmp" "$work/out" || true)
  if [ -n "$holding" ] || [ -e "$ws/x.sarif" ] || [ -e "$ws/sarif/x.sarif" ]; then
    fail "the token was left in: ${holding:-a state file x.sarif}"
    continue
  fi
  echo "ok   $case"
  passed=$((passed + 1))
done

# Whatever its arguments, the importer writes no state file, which holds the
# token, into the workspace: --out there is refused before anything is read;
# outside it is written, for the owner alone.
for out in inside outside; do
  case="the importer run directly with --out $out the workspace"
  fresh_workspace
  sarif R1 10 > "$ws/scan.sarif"
  state="$ws/state.json"
  [ "$out" = outside ] && state="$work/state.json"
  rm -f "$work/state.json"
  run_step notewright-import --token-env NOTEWRIGHT_TOKEN --out "$state" scan.sarif
  if [ "$out" = inside ]; then
    want="notewright-import: --out $state: the state file holds the token, and would put it into the checkout ($ws)"
    if [ "$code" != 2 ] || ! grep -qF -- "$want" "$work/out" || [ -e "$state" ]; then
      fail "exit code $code, a state file: $([ -e "$state" ] && echo yes || echo no)"
      continue
    fi
  elif [ "$code" != 0 ] || [ "$(stat -c %a "$state" 2>/dev/null)" != 600 ] || ! grep -qF -- "$token" "$state"; then
    fail "exit code $code, the state file: $(stat -c %a "$state" 2>&1)"
    continue
  fi
  echo "ok   $case"
  passed=$((passed + 1))
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
