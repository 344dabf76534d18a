#!/usr/bin/env bash
# The action's first step: checks that the runner can run notewright, then
# either puts the release of the action's own ref on PATH (downloaded,
# checked against the release's SHA256SUMS, unpacked) or, where that ref has
# no release (a branch, a commit, a tag without release files), says where
# the build of these sources is kept and under which cache key, for the
# cache and build steps that follow. On a Windows runner (x86-64, the
# runner's bash) it puts the release's Windows zip on PATH instead; it builds
# from source on Linux only, so there a ref needs its release. It stops with
# an error, before any download or build, on a runner that is neither Linux
# on x86-64 or arm64 nor Windows on x86-64, on a Windows runner at a ref that
# is no version tag, or on a Linux runner that lacks libcurl and can install
# no package (not root, no sudo).
#
# Step outputs: mode (release or build); with build, cache-dir and cache-key.
# The action passes its ref and repository in NOTEWRIGHT_ACTION_REF and
# NOTEWRIGHT_ACTION_REPOSITORY (GITHUB_ACTION_REF and GITHUB_ACTION_REPOSITORY
# otherwise); NOTEWRIGHT_RELEASE_URL replaces the folder the release files
# are downloaded from (GitHub's release of the ref by default).
set -euo pipefail
. "$(dirname "$0")/commands.sh"
# Written for any bash up to this point: macOS has bash 3.
os=$(uname -s)
platform=linux
case "${RUNNER_OS:-}:$os" in
  Windows:* | *:MINGW* | *:MSYS*) platform=windows ;;
  *:Linux) ;;
  *) error "notewright runs on Linux and Windows runners only; this runner is $os" ;;
esac
machine=$(uname -m)
case "$machine" in
  x86_64 | amd64) arch=x86_64 ;;
  aarch64 | arm64) arch=arm64 ;;
  *) error "notewright runs on x86-64 and arm64 runners only; this runner is $machine" ;;
esac
if [ "$platform" = windows ] && [ "$arch" != x86_64 ]; then
  error "notewright runs on x86-64 Windows runners only; this runner is $machine"
fi

root=$(cd "$(dirname "$0")/../.." && pwd)
# ldconfig lives in sbin, which not every user's PATH holds.
PATH="$PATH:/usr/sbin:/sbin"
output() { echo "$1=$2" >> "${GITHUB_OUTPUT:-/dev/null}"; }
# The runner reads GITHUB_PATH as paths of its own system.
on_path() {
  local dir=$1
  if [ "$platform" = windows ] && command -v cygpath >/dev/null; then dir=$(cygpath -w "$dir"); fi
  echo "$dir" >> "${GITHUB_PATH:-/dev/null}"
}

ref=${NOTEWRIGHT_ACTION_REF:-${GITHUB_ACTION_REF:-}}
repo=${NOTEWRIGHT_ACTION_REPOSITORY:-${GITHUB_ACTION_REPOSITORY:-}}
tagged=false
if [[ "$ref" =~ ^v[0-9]+\.[0-9]+\.[0-9]+ ]] && { [ -n "$repo" ] || [ -n "${NOTEWRIGHT_RELEASE_URL:-}" ]; }; then
  tagged=true
fi
if [ "$platform" = windows ] && ! $tagged; then
  error "on a Windows runner the action needs a release tag (for example @v0.1.0): it builds from source on" \
    "Linux runners only, and ${ref:-this ref} is none"
fi

# Packages come with apt-get, as root or through sudo without a password.
install_cmd=""
if [ "$(id -u)" -eq 0 ]; then
  install_cmd="apt-get"
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  install_cmd="sudo apt-get"
fi
command -v apt-get >/dev/null || install_cmd=""

# libcurl in either flavour: the program loads it on its first request (the
# Windows zip brings its own).
have_libcurl() { ldconfig -p 2>/dev/null | grep -qE '(^|[[:space:]])libcurl(-gnutls)?\.so\.4 '; }
if [ "$platform" = linux ] && ! have_libcurl; then
  if [ -z "$install_cmd" ]; then
    error "libcurl is missing and this job cannot install packages (not root, no sudo, or no apt-get):" \
      "an administrator must install libcurl4 (libcurl4t64 on Ubuntu 24.04 and Debian 13) or libcurl3-gnutls"
  fi
  export DEBIAN_FRONTEND=noninteractive
  $install_cmd update -qq
  curl_package=libcurl4
  apt-cache policy libcurl4t64 2>/dev/null | grep -q 'Candidate: [0-9]' && curl_package=libcurl4t64
  $install_cmd install -y -qq --no-install-recommends "$curl_package" ca-certificates >/dev/null
  have_libcurl || error "libcurl is still missing after installing $curl_package"
fi

tools="${RUNNER_TEMP:-${TMPDIR:-/tmp}}/notewright"

# A version tag has release files, unless its release is not made yet.
if $tagged; then
  command -v curl >/dev/null || error "curl is missing: an administrator must install curl"
  base=${NOTEWRIGHT_RELEASE_URL:-${GITHUB_SERVER_URL:-https://github.com}/$repo/releases/download/$ref}
  code=0
  "$root/scripts/action/download.sh" "$base" "$arch" "$tools/release-$ref" "$platform" || code=$?
  case "$code" in
    0)
      on_path "$tools/release-$ref/bin"
      output mode release
      say "notewright $ref for $platform-$arch from $base"
      exit 0
      ;;
    3)
      [ "$platform" = linux ] ||
        error "$ref has no release files for $platform-$arch, and the action builds from source on Linux runners only"
      annotate notice "$ref has no release files for linux-$arch; building from its sources"
      ;;
    *) exit "$code" ;;
  esac
fi

# The build of these sources for this system and processor: the cache holds
# one per source tree, so later jobs restore it instead of building.
sources=$(cd "$root" && find CMakeLists.txt src scripts/portable_build.sh scripts/simdjson_source.sh -type f |
  LC_ALL=C sort | xargs sha256sum | sha256sum | cut -c1-32)
system=unknown
if [ -r /etc/os-release ]; then
  system=$(. /etc/os-release && echo "${ID:-linux}${VERSION_ID:-}")
fi
key="notewright-$system-$arch-$sources"
output mode build
output cache-dir "$tools/$key"
output cache-key "$key"
on_path "$tools/$key/bin"
say "notewright built from the sources of ${ref:-this checkout}, kept as $key"
