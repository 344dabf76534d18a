#!/usr/bin/env bash
# The Windows release archive, notewright-VERSION-windows-x86_64.zip, in
# OUT_DIR: both programs, the libcurl DLL they load and libcurl's licence,
# and the README, in one folder of that name. Built by
# scripts/windows_build.sh into BUILD_DIR (default: build-windows/) when not
# built yet. The archive does not depend on the time or the user of the
# build: every entry holds the last commit's time, the entries are in name
# order, and no owner or extra attributes are stored. Prints its file name.
#   scripts/windows_zip.sh OUT_DIR [BUILD_DIR]
set -euo pipefail
umask 022
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: scripts/windows_zip.sh OUT_DIR [BUILD_DIR]}
build=${2:-"$root/build-windows"}
mkdir -p "$out" "$build"
out=$(cd "$out" && pwd)
build=$(cd "$build" && pwd)
command -v zip >/dev/null || { echo "windows zip: zip is missing (scripts/deps.sh windows installs it)" >&2; exit 1; }

stage=$("$root/scripts/windows_build.sh" "$build" 2>"$build/windows_build.log") ||
  { cat "$build/windows_build.log" >&2; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
# The release's one time for every file: SOURCE_DATE_EPOCH (release.sh
# passes its own), else midnight UTC of the version's date, as release.sh
# takes it; never the clock or git.
epoch=${SOURCE_DATE_EPOCH:-}
if [ -z "$epoch" ]; then
  day=$(sed -n 's/^set(NW_VERSION_DATE \([0-9]\{4\}-[0-9]\{2\}-[0-9]\{2\}\))$/\1/p' "$root/CMakeLists.txt")
  [ -n "$day" ] && epoch=$(date -u -d "$day 00:00:00" +%s 2>/dev/null) ||
    { echo "windows zip: CMakeLists.txt has no version date (set(NW_VERSION_DATE YYYY-MM-DD))" >&2; exit 1; }
fi
[[ "$epoch" =~ ^[0-9]+$ ]] || { echo "windows zip: SOURCE_DATE_EPOCH is '$epoch', not a count of seconds" >&2; exit 1; }
curl_src=$(sed -n 's/^curl //p' < <("$root/scripts/windows_sources.sh" "$build/sources"))

name="notewright-$version-windows-x86_64"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/$name"
cp "$stage/notewright.exe" "$stage/notewright-import.exe" "$stage/libcurl.dll" "$tmp/$name/"
cp "$curl_src/COPYING" "$tmp/$name/libcurl-COPYING.txt"
cp "$root/README.md" "$tmp/$name/"
chmod 0644 "$tmp/$name"/*
find "$tmp/$name" -exec touch -h -d "@$epoch" {} +
zipfile="$name.zip"
rm -f "$out/$zipfile"
# zip keeps DOS times, which are local: UTC makes them the same everywhere.
(cd "$tmp" && find "$name" | LC_ALL=C sort | TZ=UTC zip -X -D -q -9 "$out/$zipfile" -@)
echo "$zipfile"
