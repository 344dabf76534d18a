#!/usr/bin/env bash
# Checks the install rules and the Debian package of a configured and built
# BUILD_DIR: installs into a scratch prefix and runs the program from there,
# then builds the .deb with CPack, installs it with apt-get, runs
# `notewright -version` from PATH and removes the package again. The package
# steps need root (as anyone else they are skipped with a note, except in CI).
#   scripts/package_check.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: scripts/package_check.sh BUILD_DIR}
build=$(cd "$build" && pwd)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
want="notewright $version"
scratch=$(mktemp -d)
chmod 755 "$scratch"  # apt-get reads the .deb as its own user
installed_deb=""
cleanup() {
  if [ -n "$installed_deb" ]; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq notewright >/dev/null 2>&1 || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "package check: $*" >&2
  exit 1
}

# Runs the program at $1: -version must print $want, and a state file of a run
# outside a pull request must come back with exit code 0.
check_program() {
  local got
  got=$("$1" -version) || fail "$1 -version exited with $?"
  [ "$got" = "$want" ] || fail "$1 -version printed '$got', expected '$want'"
  printf '{"data": {"environment": {"scan": {"pull": false}}}}\n' > "$scratch/state.json"
  "$1" "$scratch/state.json" >/dev/null || fail "$1 on a state file exited with $?"
  echo "   $1 -version: $got"
}

echo "== cmake --install into a scratch prefix"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
( cd "$scratch/prefix" && find . -type f | sort | sed 's|^\./|   |' )
if find "$scratch/prefix" -path '*fake_github*' | grep -q .; then
  fail "the fake GitHub was installed"
fi
check_program "$scratch/prefix/bin/notewright"

echo "== Debian package"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/deb" >/dev/null
deb=$(ls "$scratch"/deb/notewright_*.deb)
echo "   $(basename "$deb")"
dpkg-deb --field "$deb" Package Version Architecture Depends | sed 's/^/   /'
dpkg-deb --contents "$deb" | awk '$NF !~ /\/$/ {print "   " $NF}'
# The program loads libcurl when it first makes a request rather than linking
# it, so the library's package must be named by hand.
dpkg-deb --field "$deb" Depends | grep -q 'libcurl' || fail "the package does not depend on libcurl's package"

if [ "$(id -u)" -ne 0 ]; then
  [ "${CI:-}" = true ] && fail "installing the package needs root"
  echo "   not root: the package was built but not installed"
  exit 0
fi
if dpkg-query -W -f='${Status}' notewright 2>/dev/null | grep -q 'install ok installed'; then
  fail "a notewright package is installed already; remove it first (apt-get remove notewright)"
fi
echo "== apt-get install, run, remove"
installed_deb=$deb
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
[ -x /usr/bin/notewright ] || fail "the package did not install /usr/bin/notewright"
PATH=/usr/bin:/bin check_program notewright
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq notewright >/dev/null
installed_deb=""
[ ! -e /usr/bin/notewright ] || fail "removing the package left /usr/bin/notewright"
echo "   removed"
echo "package check: passed"
