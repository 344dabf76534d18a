#!/usr/bin/env bash
# The action's build where its ref has no release and the cache had no build
# of these sources: installs the portable build's packages (scripts/deps.sh
# portable), with sudo where the job is not root, and builds both programs
# into NOTEWRIGHT_CACHE_DIR/bin (on PATH already; the cache keeps the folder
# for later jobs). Stops before building, naming the packages, when some are
# missing and the job cannot install them.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dest=${NOTEWRIGHT_CACHE_DIR:?NOTEWRIGHT_CACHE_DIR names the folder to build into}
. "$root/scripts/action/commands.sh"

mapfile -t missing < <("$root/scripts/deps.sh" --missing portable)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    apt=(apt-get)
  elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    apt=(sudo apt-get)
  else
    error "building notewright needs packages this job cannot install (not root, no sudo):" \
      "an administrator must install ${missing[*]}"
  fi
  command -v apt-get >/dev/null || error "building notewright needs ${missing[*]}, and there is no apt-get here"
  export DEBIAN_FRONTEND=noninteractive
  "${apt[@]}" update -qq
  "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
bin=$("$root/scripts/portable_build.sh" "${RUNNER_TEMP:-/tmp}/notewright-portable-build")
rm -rf "$dest"
mkdir -p "$dest/bin"
cp "$bin/notewright" "$bin/notewright-import" "$dest/bin/"
say "notewright built into $dest/bin"
