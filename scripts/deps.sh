#!/usr/bin/env bash
# Installs the Debian packages one purpose needs, and only those. As root it
# runs apt-get; as anyone else it prints the apt-get line to run and stops.
#   scripts/deps.sh [--missing] PURPOSE...
# With --missing it only prints the missing packages, one a line (the action
# installs them itself, with sudo).
# PURPOSE is one or more of:
#   program  the compiler, CMake, libcurl, simdjson and cmark-gfm: the two programs alone
#   demo     the program and the fake GitHub (cpp-httplib), and what the demo
#            script reads the fake's state with (jq, curl)
#   test     the whole test suite: the test and benchmark libraries, and what
#            the script tests run (a YAML reader; Node.js for GitHub's
#            workflow parser, which is checked in)
#   bench    the test suite's packages (scripts/build.sh builds the
#            benchmarks with the tests) and GNU time, which measures the
#            whole-process figures
#   lint     clang-format, clang-tidy, yamllint, and git, which lists the files
#   fuzz     clang and its libFuzzer runtime
#   portable the portable build: the program's packages but simdjson's
#            library (its source is fetched, with dpkg-dev's dpkg-source)
#   release  the portable build and the checks of the release files: the
#            Debian package tools, debootstrap for a root file system of
#            another release, and what the checks read the fake GitHub with
#   windows  the Windows x86-64 cross build and its tests under Wine: mingw-w64
#            (posix threads), Wine, GoogleTest's source, dpkg-dev for the
#            sources of libcurl, simdjson, cmark-gfm and cpp-httplib (fetched
#            by scripts/windows_sources.sh), zip for the release, and what
#            the demo's comparison reads the fake GitHub with (jq, curl)
# Every list names what that purpose uses itself, so one purpose can change
# without touching the others.
set -euo pipefail

program=(g++ cmake ninja-build pkg-config libcurl4-openssl-dev libsimdjson-dev ca-certificates
  libcmark-gfm-dev libcmark-gfm-extensions-dev)
demo=("${program[@]}" libcpp-httplib-dev jq curl)
test=("${demo[@]}" libgtest-dev libgmock-dev libbenchmark-dev python3-yaml nodejs)
bench=("${test[@]}" time)
lint=(clang-format-19 clang-tidy-19 yamllint git)
fuzz=(clang-19 libclang-rt-19-dev)
portable=(g++ cmake ninja-build pkg-config libcurl4-openssl-dev ca-certificates dpkg-dev
  libcmark-gfm-dev libcmark-gfm-extensions-dev)
release=("${portable[@]}" debootstrap jq curl)
windows=(g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev wine64 cmake ninja-build pkg-config dpkg-dev
  googletest zip jq curl)

list_only=false
if [ "${1:-}" = --missing ]; then
  list_only=true
  shift
fi
[ $# -gt 0 ] || { echo "usage: scripts/deps.sh [--missing] program|demo|test|bench|lint|fuzz|portable|release|windows..." >&2; exit 2; }
packages=()
for purpose in "$@"; do
  case "$purpose" in
    program) packages+=("${program[@]}") ;;
    demo) packages+=("${demo[@]}") ;;
    test) packages+=("${test[@]}") ;;
    bench) packages+=("${bench[@]}") ;;
    lint) packages+=("${lint[@]}") ;;
    fuzz) packages+=("${fuzz[@]}") ;;
    portable) packages+=("${portable[@]}") ;;
    release) packages+=("${release[@]}") ;;
    windows) packages+=("${windows[@]}") ;;
    *) echo "scripts/deps.sh: unknown purpose '$purpose'" >&2; exit 2 ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# Node.js may come from elsewhere than Debian's packages (the release
# workflow sets up its own): a command on PATH will do.
kept=()
for p in "${missing[@]}"; do
  case "$p" in
    nodejs) command -v node >/dev/null && continue ;;
  esac
  kept+=("$p")
done
missing=("${kept[@]}")
if $list_only; then
  [ ${#missing[@]} -eq 0 ] || printf '%s\n' "${missing[@]}"
  exit 0
fi
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages; run as root:" >&2
  echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  echo "or, as this user with sudo:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
