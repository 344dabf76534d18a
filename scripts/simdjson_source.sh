#!/usr/bin/env bash
# Fetches the source of the simdjson release this system's distribution ships
# (Debian's or Ubuntu's source package, with its patches applied) into DIR and
# prints the path of the unpacked tree. The portable build compiles it into
# the programs: the distributions ship simdjson as a shared library only.
# A tree already in DIR is used again. Needs apt-get and dpkg-source
# (dpkg-dev); runs as any user, with a private copy of apt's source lists.
#   scripts/simdjson_source.sh DIR
set -euo pipefail
dir=${1:?usage: scripts/simdjson_source.sh DIR}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

found() {
  local tree
  for tree in "$dir"/simdjson-*/; do
    [ -f "$tree/singleheader/simdjson.cpp" ] && { echo "${tree%/}"; return 0; }
  done
  return 1
}
found && exit 0

for tool in apt-get apt-cache dpkg-source; do
  command -v "$tool" >/dev/null || { echo "simdjson_source: $tool is missing (scripts/deps.sh release installs it)" >&2; exit 1; }
done

# The distribution's own entries of apt's lists, as source entries, in a
# private apt state: the system's lists and settings stay as they are.
apt="$dir/apt"
rm -rf "$apt"
mkdir -p "$apt/sources" "$apt/lists/partial" "$apt/cache/archives/partial"
mapfile -t entries < <(apt-get indextargets --format '$(ORIGIN) $(SOURCESENTRY)' |
  awk '$1 == "Debian" || $1 == "Ubuntu" { sub(/:[0-9]+$/, "", $2); print $2 }' | sort -u)
[ ${#entries[@]} -gt 0 ] || { echo "simdjson_source: apt knows no Debian or Ubuntu archive here" >&2; exit 1; }
for f in "${entries[@]}"; do
  name=$(basename "$f")
  case "$f" in
    *.sources) sed -E 's/^Types:.*/Types: deb-src/' "$f" > "$apt/sources/$name" ;;
    *) sed -n -E 's/^deb([[:space:]])/deb-src\1/p' "$f" > "$apt/sources/$name.list" ;;
  esac
done
opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt/sources"
      -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "Debug::NoLocking=1"
      -o "APT::Sandbox::User=$(id -un)")
apt-get "${opts[@]}" -qq update >&2
version=$(apt-cache "${opts[@]}" showsrc simdjson | sed -n 's/^Version: //p' | sort -V | tail -1)
[ -n "$version" ] || { echo "simdjson_source: the distribution's archive has no simdjson source" >&2; exit 1; }
(cd "$dir" && apt-get "${opts[@]}" -qq source --download-only "simdjson=$version" >&2)
dsc=$(ls "$dir"/simdjson_*.dsc | head -1)
# A tree left half unpacked by an earlier failure is made again.
rm -rf "$dir"/simdjson-*/
# apt checked the files against the archive's signed index; dpkg-source
# checks them against the .dsc (it cannot check the uploader's signature
# without the uploader's key, and says so: kept out of the output).
if ! (cd "$dir" && dpkg-source -x "$(basename "$dsc")" >"$dir/unpack.log" 2>&1); then
  cat "$dir/unpack.log" >&2
  exit 1
fi
rm -rf "$apt"
found || { echo "simdjson_source: $dsc has no singleheader/simdjson.cpp" >&2; exit 1; }
