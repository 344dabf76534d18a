#!/usr/bin/env bash
# Builds every release file into OUT_DIR, from one portable build of both
# programs (the C++ runtime and simdjson linked in, libcurl loaded on the
# first request, glibc 2.35 or newer):
#   notewright-VERSION-linux-ARCH.tar.gz   bin/notewright, bin/notewright-import
#   notewright_VERSION_DEBARCH.deb         the same two files in /usr/bin
#   SHA256SUMS                             both files' SHA-256 checksums
#   notewright-VERSION-windows-x86_64.zip  with NW_RELEASE_WINDOWS=1: the
#                                          Windows programs (listed in
#                                          SHA256SUMS too)
# The build (scripts/portable_build.sh) lands in BUILD_DIR (default:
# build-portable/). The files do not depend on the time, the user or the
# tools of the build: every file in them carries one time, SOURCE_DATE_EPOCH
# when it is set, else midnight UTC of the version's date (NW_VERSION_DATE in
# CMakeLists.txt). Not the last commit's time: where git is missing (a fresh
# root, an unpacked source archive) the same version must give the same bytes.
#   scripts/release.sh OUT_DIR [BUILD_DIR]
set -euo pipefail
umask 022
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: scripts/release.sh OUT_DIR [BUILD_DIR]}
build=${2:-"$root/build-portable"}
mkdir -p "$out" "$build"
out=$(cd "$out" && pwd)
build=$(cd "$build" && pwd)

if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  [[ "$SOURCE_DATE_EPOCH" =~ ^[0-9]+$ ]] ||
    { echo "release: SOURCE_DATE_EPOCH is '$SOURCE_DATE_EPOCH', not a count of seconds" >&2; exit 1; }
  epoch=$SOURCE_DATE_EPOCH
else
  day=$(sed -n 's/^set(NW_VERSION_DATE \([0-9]\{4\}-[0-9]\{2\}-[0-9]\{2\}\))$/\1/p' "$root/CMakeLists.txt")
  # An empty date would read as today's.
  [ -n "$day" ] && epoch=$(date -u -d "$day 00:00:00" +%s 2>/dev/null) ||
    { echo "release: CMakeLists.txt has no version date (set(NW_VERSION_DATE YYYY-MM-DD))" >&2; exit 1; }
fi

"$root/scripts/deps.sh" portable
bin=$("$root/scripts/portable_build.sh" "$build")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
debarch=$(dpkg --print-architecture)
case "$debarch" in
  amd64) arch=x86_64 ;;
  arm64) arch=arm64 ;;
  *) echo "release: no release is made for $debarch" >&2; exit 1 ;;
esac
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# Both archives hold files of one owner and one time, in name order.
tar_opts=(--sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch")

name="notewright-$version-linux-$arch"
mkdir -p "$stage/$name/bin"
cp -p "$bin/notewright" "$bin/notewright-import" "$stage/$name/bin/"
cp "$root/README.md" "$stage/$name/"
tarball="$name.tar.gz"
tar -C "$stage" "${tar_opts[@]}" -cf - "$name" | gzip -9n > "$out/$tarball"

deb="notewright_${version}_${debarch}.deb"
pkg="$stage/deb"
mkdir -p "$pkg/DEBIAN" "$pkg/usr/bin" "$pkg/usr/share/doc/notewright"
cp -p "$stage/$name/bin/notewright" "$stage/$name/bin/notewright-import" "$pkg/usr/bin/"
gzip -9nc "$root/README.md" > "$pkg/usr/share/doc/notewright/README.md.gz"
# glibc 2.35 is the oldest the programs are built for (scripts/glibc_check.sh
# holds them to it); libcurl in either flavour, under the package names of
# Debian 12 and Ubuntu 22.04 and of the releases after the 64-bit time change.
cat > "$pkg/DEBIAN/control" <<CONTROL
Package: notewright
Version: $version
Architecture: $debarch
Maintainer: Notewright Lead <lead@notewright.dev>
Installed-Size: $(du -sk --exclude=DEBIAN "$pkg" | cut -f1)
Depends: libc6 (>= 2.35), libcurl4 | libcurl4t64 | libcurl3-gnutls | libcurl3t64-gnutls
Section: devel
Priority: optional
Description: Posts a code-scanning pipeline's findings as comments on a GitHub pull request
 Notewright runs as one stage of a code-scanning pipeline. It reads the
 findings that other stages left in a JSON state file and posts them on a
 GitHub pull request, as review comments on lines of the diff or as issue
 comments holding a markdown table. On later runs it resolves the comments
 of findings that are gone and never posts a finding twice.
 .
 notewright-import turns SARIF files into findings and runs notewright on them.
CONTROL
find "$pkg" -exec touch -h -d "@$epoch" {} +
SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group -Zxz --build "$pkg" "$out/$deb" >/dev/null

# ---- Windows x86-64: notewright-VERSION-windows-x86_64.zip (both programs,
# libcurl's DLL and its licence, the README), cross-built with mingw-w64 in
# NW_WINDOWS_BUILD (default: build-windows/ beside BUILD_DIR), when
# NW_RELEASE_WINDOWS=1: scripts/windows_zip.sh.
sums=("$tarball" "$deb")
if [ "${NW_RELEASE_WINDOWS:-0}" = 1 ]; then
  "$root/scripts/deps.sh" windows
  sums+=("$(SOURCE_DATE_EPOCH=$epoch "$root/scripts/windows_zip.sh" "$out" \
    "${NW_WINDOWS_BUILD:-$(dirname "$build")/build-windows}")")
fi

(cd "$out" && sha256sum "${sums[@]}" > SHA256SUMS)
echo "release files in $out:"
(cd "$out" && ls -l "${sums[@]}" SHA256SUMS | awk '{print "  " $5 "  " $NF}')
