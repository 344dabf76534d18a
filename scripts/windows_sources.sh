#!/usr/bin/env bash
# Fetches the sources of the libraries the Windows build compiles itself,
# from the distribution's own source packages (with their patches applied):
# libcurl, cmark-gfm and cpp-httplib (whose whole header the tests' loopback
# server needs: the package ships it compiled) into DIR, simdjson through
# scripts/simdjson_source.sh. Prints one line per library, "NAME PATH"
# (curl, cmark-gfm, cpp-httplib, simdjson). Trees
# already in DIR are used again. Needs apt-get and dpkg-source (dpkg-dev);
# runs as any user, with a private copy of apt's source lists.
#   scripts/windows_sources.sh DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:?usage: scripts/windows_sources.sh DIR}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

# The unpacked tree of source package $1 whose top holds file $2.
found() {
  local tree
  for tree in "$dir/$1"-*/; do
    [ -f "$tree/$2" ] && { echo "${tree%/}"; return 0; }
  done
  return 1
}

packages=(curl cmark-gfm cpp-httplib)
marks=(include/curl/curl.h src/cmark-gfm.h httplib.h)
missing=()
for i in "${!packages[@]}"; do
  found "${packages[$i]}" "${marks[$i]}" >/dev/null || missing+=("${packages[$i]}")
done

if [ ${#missing[@]} -gt 0 ]; then
  for tool in apt-get apt-cache dpkg-source; do
    command -v "$tool" >/dev/null || { echo "windows_sources: $tool is missing (scripts/deps.sh windows installs it)" >&2; exit 1; }
  done
  # The distribution's own entries of apt's lists, as source entries, in a
  # private apt state: the system's lists and settings stay as they are.
  apt="$dir/apt"
  rm -rf "$apt"
  mkdir -p "$apt/sources" "$apt/lists/partial" "$apt/cache/archives/partial"
  mapfile -t entries < <(apt-get indextargets --format '$(ORIGIN) $(SOURCESENTRY)' |
    awk '$1 == "Debian" || $1 == "Ubuntu" { sub(/:[0-9]+$/, "", $2); print $2 }' | sort -u)
  [ ${#entries[@]} -gt 0 ] || { echo "windows_sources: apt knows no Debian or Ubuntu archive here" >&2; exit 1; }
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
  for pkg in "${missing[@]}"; do
    version=$(apt-cache "${opts[@]}" showsrc "$pkg" | sed -n 's/^Version: //p' | sort -V | tail -1)
    [ -n "$version" ] || { echo "windows_sources: the distribution's archive has no $pkg source" >&2; exit 1; }
    rm -f "$dir/${pkg}"_*
    (cd "$dir" && apt-get "${opts[@]}" -qq source --download-only "$pkg=$version" >&2)
    dsc=$(ls "$dir/${pkg}"_*.dsc | head -1)
    # A tree left half unpacked by an earlier failure is made again.
    rm -rf "$dir/$pkg"-*/
    # apt checked the files against the archive's signed index; dpkg-source
    # checks them against the .dsc (the uploader's signature it cannot check
    # without the uploader's key, and says so: kept out of the output).
    if ! (cd "$dir" && dpkg-source -x "$(basename "$dsc")" >"$dir/$pkg-unpack.log" 2>&1); then
      cat "$dir/$pkg-unpack.log" >&2
      exit 1
    fi
  done
  rm -rf "$apt"
fi

for i in "${!packages[@]}"; do
  tree=$(found "${packages[$i]}" "${marks[$i]}") ||
    { echo "windows_sources: no ${marks[$i]} in the ${packages[$i]} source" >&2; exit 1; }
  echo "${packages[$i]} $tree"
done
echo "simdjson $("$root/scripts/simdjson_source.sh" "$dir/simdjson")"
