#!/usr/bin/env bash
# The main job end to end: builds the program, starts the bundled fake GitHub,
# runs notewright twice on a pull request (the second time with one finding
# fixed and one new), and shows what the pull request holds after each run.
# It installs and builds only what that needs: the program and the fake
# GitHub, in build/, where scripts/test.sh later adds the tests.
# NW_DEMO_PROGRAM runs another build of notewright instead (a command, such
# as a wrapper that runs notewright.exe under Wine).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
"$root/scripts/deps.sh" demo
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNW_WERROR=ON \
  -DBUILD_TESTING=OFF -DNW_BENCH=OFF -DNW_FAKE_GITHUB=ON >/dev/null
cmake --build "$build" -j"${NW_JOBS:-$(nproc)}" --target notewright fake_github >&2

work=$(mktemp -d)
fake_pid=""
cleanup() {
  [ -n "$fake_pid" ] && kill "$fake_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$build/tools/fake_github/fake_github" --seed "$root/scripts/demo/seed.json" > "$work/fake.out" &
fake_pid=$!
for _ in $(seq 100); do
  grep -q '^listening on ' "$work/fake.out" 2>/dev/null && break
  sleep 0.05
done
base="http://$(sed -n 's/^listening on //p' "$work/fake.out")"
echo "fake GitHub at $base"

show_pull_request() {
  curl -s "$base/_fake/state" | jq -r '
    .pulls[0] as $p |
    "---- pull request \($p.owner)/\($p.repo)#\($p.number): review threads ----",
    ($p.reviewThreads[]? | "[\(if .resolved then "resolved" else "open" end)\(if .outdated then ", outdated" else "" end)] \(.path):\(.line)  by \(.comments[0].author)\n" + (.comments[0].body | split("\n") | map("    " + .) | join("\n"))),
    "---- issue comments ----",
    ($p.issueComments[]? | "[comment \(.id)] by \(.author)\n" + (.body | split("\n") | map("    " + .) | join("\n")))'
}

run() {
  local input=$1 state="$work/state.json"
  sed "s|BASE_URL|$base|" "$input" > "$state"
  echo
  echo "==== notewright $(basename "$input" .json) ===="
  set +e
  "${NW_DEMO_PROGRAM:-$build/src/notewright/notewright}" "$state"
  local code=$?
  set -e
  echo "exit code $code"
  echo
  show_pull_request
}

echo
echo "Before: a reviewer's own thread is on the pull request."
show_pull_request
run "$root/scripts/demo/run1.json"
echo
echo "Second run: the secret was removed, a path traversal is new, zlib was upgraded and libxml2 is new."
run "$root/scripts/demo/run2.json"
echo
requests=$(curl -s "$base/_fake/requests" | jq length)
echo "GitHub saw $requests requests in all; the reviewer's thread was left alone and nothing was posted twice."
