#!/usr/bin/env bash
# The action's set-up step (scripts/action/setup.sh) against a local file
# server standing in for GitHub's release downloads (python3's http.server on
# loopback), as a runner would run it: the release of a version tag is
# downloaded, checked and put on PATH; a file whose checksum does not match
# is refused; a ref without release files gets the build mode and a cache key
# that follows the sources; a SHA256SUMS naming a file that is no release
# file (a curl glob such as "[1-40]") is refused before any request for it;
# and a runner where notewright cannot run is told so before any request. uname, id, sudo and ldconfig are replaced where a
# case plays another runner.
# Needs NW_BUILD_DIR (a test build) for programs to put into the release.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${NW_BUILD_DIR:?NW_BUILD_DIR names the test build}
setup="$root/scripts/action/setup.sh"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Release folders: v1.2.3 for both processors, x86-only for one, tampered
# with a tarball that is not the one its SHA256SUMS names, globbed with a
# SHA256SUMS whose name would make curl fetch forty files.
pack() {  # FOLDER ARCH PROGRAM_DIR
  local name="notewright-1.2.3-linux-$2"
  mkdir -p "$work/pack/$name/bin"
  cp "$3/notewright" "$3/notewright-import" "$work/pack/$name/bin/"
  tar -C "$work/pack" -czf "$work/site/$1/$name.tar.gz" "$name"
  rm -rf "$work/pack"
  (cd "$work/site/$1" && sha256sum "$name.tar.gz" >> SHA256SUMS)
}
mkdir -p "$work/site/v1.2.3" "$work/site/x86-only" "$work/site/tampered" "$work/site/globbed" "$work/arm" \
  "$work/programs"
cp "$build/src/notewright/notewright" "$build/src/importer/notewright-import" "$work/programs/"
printf '#!/bin/sh\necho "the arm64 build"\n' > "$work/arm/notewright"
cp "$work/arm/notewright" "$work/arm/notewright-import"
chmod +x "$work/arm/"*
pack v1.2.3 x86_64 "$work/programs"
pack v1.2.3 arm64 "$work/arm"
pack x86-only x86_64 "$work/programs"
# The Windows zip of v1.2.3: stand-ins for the programs and libcurl's DLL.
win="notewright-1.2.3-windows-x86_64"
mkdir -p "$work/pack/$win"
printf '#!/bin/sh\necho "the windows build"\n' > "$work/pack/$win/notewright.exe"
chmod +x "$work/pack/$win/notewright.exe"
cp "$work/pack/$win/notewright.exe" "$work/pack/$win/notewright-import.exe"
echo dll > "$work/pack/$win/libcurl.dll"
(cd "$work/pack" && zip -q -r "$work/site/v1.2.3/$win.zip" "$win")
rm -rf "$work/pack"
(cd "$work/site/v1.2.3" && sha256sum "$win.zip" >> SHA256SUMS)
cp "$work/site/v1.2.3/SHA256SUMS" "$work/site/v1.2.3/"*x86_64.tar.gz "$work/site/tampered/"
printf 'one more byte' >> "$work/site/tampered/notewright-1.2.3-linux-x86_64.tar.gz"
sed 's/notewright-1\.2\.3-linux-x86_64/notewright-[1-40]-linux-x86_64/' "$work/site/v1.2.3/SHA256SUMS" \
  > "$work/site/globbed/SHA256SUMS"

python3 -u -m http.server --bind 127.0.0.1 --directory "$work/site" 0 > "$work/server.out" 2> "$work/requests" &
server_pid=$!
for _ in $(seq 100); do
  grep -q 'port [0-9]' "$work/server.out" 2>/dev/null && break
  sleep 0.05
done
port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$work/server.out" | head -1)
[ -n "$port" ] || { echo "the file server did not start: $(cat "$work/server.out" "$work/requests")"; exit 1; }
url="http://127.0.0.1:$port"
requests() { grep -c '"GET ' "$work/requests" || true; }

# Stand-ins for the commands that tell what the runner is.
stub() {  # NAME SCRIPT_BODY
  printf '#!/bin/sh\n%s\n' "$2" > "$work/stubs/$1"
  chmod +x "$work/stubs/$1"
}
uname_is() {  # KERNEL MACHINE
  stub uname "case \"\$1\" in -m) echo $2 ;; *) echo $1 ;; esac"
}
# The runners the cases play, by name.
play() {
  case "$1" in
    "") ;;
    arm64) uname_is Linux aarch64 ;;
    riscv) uname_is Linux riscv64 ;;
    macos) uname_is Darwin arm64 ;;
    # GitHub's Windows runners run the steps in Git's bash, with cygpath.
    windows | windows-arm64)
      uname_is MINGW64_NT-10.0-20348 "$([ "$1" = windows ] && echo x86_64 || echo aarch64)"
      stub cygpath 'echo "W:$2"'
      runner_os=Windows
      ;;
    no-libcurl-no-sudo)
      stub id 'echo 1000'
      stub sudo 'exit 1'
      stub ldconfig 'exit 0'
      ;;
    *) echo "no runner '$1'" >&2; exit 2 ;;
  esac
}

failed=0
passed=0
fail() {
  echo "FAIL $case: $*"
  echo "---- output:"
  cat "$work/case/out"
  failed=$((failed + 1))
}

# Runs the set-up step for one case: REF, the release folder's URL (or
# none), the runner it plays (see play). Leaves its code in $code, its output
# in $work/case/out, its step outputs in $work/case/output and its PATH
# additions in $work/case/path.
run_setup() {
  local ref=$1 release_url=$2
  rm -rf "$work/case" "$work/stubs"
  mkdir -p "$work/case/temp" "$work/stubs"
  : > "$work/case/output"
  : > "$work/case/path"
  runner_os=Linux
  play "${3:-}"
  before=$(requests)
  code=0
  env PATH="$work/stubs:$PATH" RUNNER_OS="$runner_os" RUNNER_TEMP="$work/case/temp" GITHUB_OUTPUT="$work/case/output" \
    GITHUB_PATH="$work/case/path" NOTEWRIGHT_ACTION_REF="$ref" NOTEWRIGHT_ACTION_REPOSITORY=acme/notewright \
    ${release_url:+NOTEWRIGHT_RELEASE_URL="$release_url"} "$setup" > "$work/case/out" 2>&1 || code=$?
  made=$(($(requests) - before))
}
mode() { sed -n 's/^mode=//p' "$work/case/output"; }
key() { sed -n 's/^cache-key=//p' "$work/case/output"; }

# Each case: name | ref | release folder | the runner played |
# exit code | text the output holds | mode | requests made (yes, no or how
# many).
cases=(
  "release of a version tag|v1.2.3|v1.2.3||0|notewright v1.2.3 for linux-x86_64|release|yes"
  "the arm64 tarball on arm64|v1.2.3|v1.2.3|arm64|0|for linux-arm64|release|yes"
  "checksum mismatch|v1.2.3|tampered||1|::error title=notewright::the checksum of notewright-1.2.3-linux-x86_64.tar.gz is|none|yes"
  "a glob in SHA256SUMS|v1.2.3|globbed||1|::error title=notewright::the release's SHA256SUMS names no notewright-VERSION-linux-x86_64.tar.gz but: |none|1"
  "a tag without release files|v9.9.9|v9.9.9||0|v9.9.9 has no release files for linux-x86_64|build|yes"
  "a release without this processor's tarball|v1.2.3|x86-only|arm64|0|has no release files for linux-arm64|build|yes"
  "a branch|main|v1.2.3||0|built from the sources of main|build|no"
  "not Linux|v1.2.3|v1.2.3|macos|1|notewright runs on Linux and Windows runners only; this runner is Darwin|none|no"
  "the zip on a Windows runner|v1.2.3|v1.2.3|windows|0|notewright v1.2.3 for windows-x86_64|release|yes"
  "a branch on a Windows runner|main|v1.2.3|windows|1|on a Windows runner the action needs a release tag|none|no"
  "a release without the zip, on Windows|v1.2.3|x86-only|windows|1|has no release files for windows-x86_64, and the action builds from source on Linux runners only|none|yes"
  "arm64 Windows|v1.2.3|v1.2.3|windows-arm64|1|notewright runs on x86-64 Windows runners only; this runner is aarch64|none|no"
  "another processor|v1.2.3|v1.2.3|riscv|1|x86-64 and arm64 runners only; this runner is riscv64|none|no"
  "no libcurl, not root, no sudo|v1.2.3|v1.2.3|no-libcurl-no-sudo|1|an administrator must install libcurl4|none|no"
)
for c in "${cases[@]}"; do
  IFS='|' read -r case ref folder runner want_code want_text want_mode want_requests <<<"$c"
  run_setup "$ref" "$url/$folder" "$runner"
  if [ "$code" != "$want_code" ]; then
    fail "exit code $code, expected $want_code"
    continue
  fi
  if ! grep -qF -- "$want_text" "$work/case/out"; then
    fail "the output lacks: $want_text"
    continue
  fi
  got_mode=$(mode)
  if [ "${got_mode:-none}" != "$want_mode" ]; then
    fail "mode '${got_mode:-none}', expected $want_mode"
    continue
  fi
  if [ "$want_requests" = no ] && [ "$made" -ne 0 ]; then
    fail "$made requests were made"
    continue
  fi
  if [ "$want_requests" = yes ] && [ "$made" -eq 0 ]; then
    fail "no request was made"
    continue
  fi
  if [[ "$want_requests" =~ ^[0-9]+$ ]] && [ "$made" -ne "$want_requests" ]; then
    fail "$made requests were made, expected $want_requests"
    continue
  fi
  case "$want_mode" in
    release)
      bin=$(cat "$work/case/path")
      want_bin="$work/case/temp/notewright/release-v1.2.3/bin"
      [ "$runner" = windows ] && want_bin="W:$want_bin"
      if [ "$bin" != "$want_bin" ]; then
        fail "PATH got '$bin', expected '$want_bin'"
        continue
      fi
      if [ "$runner" = windows ]; then
        bin=${bin#W:}
        got=$("$bin/notewright.exe")
        [ "$got" = "the windows build" ] && [ -f "$bin/notewright-import.exe" ] && [ -f "$bin/libcurl.dll" ] ||
          { fail "the zip's programs are not on PATH: '$got'"; continue; }
      elif [ "$case" = "release of a version tag" ]; then
        got=$("$bin/notewright" -version)
        [ "$got" = "notewright $version" ] || { fail "the program from the release printed '$got'"; continue; }
      else
        got=$("$bin/notewright")
        [ "$got" = "the arm64 build" ] || { fail "the program on PATH is not the arm64 one: '$got'"; continue; }
      fi
      ;;
    build)
      dir=$(sed -n 's/^cache-dir=//p' "$work/case/output")
      if [[ "$(key)" != notewright-*-x86_64-* && "$(key)" != notewright-*-arm64-* ]] ||
        [ "$dir" != "$work/case/temp/notewright/$(key)" ] || [ "$(cat "$work/case/path")" != "$dir/bin" ]; then
        fail "key '$(key)', folder '$dir', PATH '$(cat "$work/case/path")'"
        continue
      fi
      ;;
    none)
      if [ -s "$work/case/path" ] || [ -n "$(find "$work/case/temp" -name notewright -type f)" ]; then
        fail "something was put on PATH or left to run: $(cat "$work/case/path")"
        continue
      fi
      ;;
  esac
  echo "ok   $case"
  passed=$((passed + 1))
done

# The cache key follows the sources the build reads, and nothing else.
case="the cache key follows the sources"
copy="$work/copy"
mkdir -p "$copy"
cp -r "$root/CMakeLists.txt" "$root/src" "$root/scripts" "$root/README.md" "$copy/"
setup="$copy/scripts/action/setup.sh"
run_setup main ""
first=$(key)
echo "more words" >> "$copy/README.md"
run_setup main ""
second=$(key)
echo "// a change" >> "$copy/src/base/format.cc"
run_setup main ""
third=$(key)
if [ -z "$first" ] || [ "$first" != "$second" ] || [ "$second" = "$third" ]; then
  fail "keys: '$first' (sources), '$second' (README changed), '$third' (a source changed)"
else
  echo "ok   $case"
  passed=$((passed + 1))
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
