#!/usr/bin/env bash
# Downloads the release archive for PLATFORM-ARCH (linux, the default: the
# tarball; windows: the zip) from the release folder at BASE_URL into DEST,
# checks it against the release's SHA256SUMS and unpacks it there: the
# programs (on Windows with libcurl's DLL) land in DEST/bin.
# Exits 3 when the folder has no SHA256SUMS (no release made) or no tarball
# for ARCH, and 1 with an error line on anything else: a download that
# failed, or a file whose checksum is not the one SHA256SUMS gives (it is
# deleted, never run), or a SHA256SUMS whose line for ARCH names a file
# that is not notewright-VERSION-linux-ARCH.tar.gz (or -windows-ARCH.zip;
# VERSION of letters,
# digits and "._+-"). Names read from SHA256SUMS are literal: curl never
# expands globs ("[1-40]", "{a,b}") in a URL, and a name is checked before
# any request is made from it.
#   scripts/action/download.sh BASE_URL ARCH DEST [PLATFORM]
set -euo pipefail
base=${1:?usage: download.sh BASE_URL ARCH DEST [PLATFORM]}
arch=${2:?usage: download.sh BASE_URL ARCH DEST [PLATFORM]}
dest=${3:?usage: download.sh BASE_URL ARCH DEST [PLATFORM]}
platform=${4:-linux}
. "$(dirname "$0")/commands.sh"
[[ "$arch" =~ ^[A-Za-z0-9_]+$ ]] || error "download.sh: $arch is not a processor's name"
case "$platform" in
  linux) ext=.tar.gz; programs=(notewright notewright-import) ;;
  windows) ext=.zip; programs=(notewright.exe notewright-import.exe libcurl.dll) ;;
  *) error "download.sh: $platform is not linux or windows" ;;
esac
suffix="-$platform-$arch${ext//./\\.}"

# Fetches URL into FILE and sets status to the HTTP status; fails on no
# answer at all.
fetch() {
  status=$(curl -sS -L --globoff --retry 3 --connect-timeout 10 --max-time 300 -o "$2" -w '%{http_code}' \
    --url "$1" 2>&1) ||
    error "cannot download $1: $status"
}

rm -rf "$dest"
mkdir -p "$dest"
fetch "$base/SHA256SUMS" "$dest/SHA256SUMS"
case "$status" in
  200) ;;
  404) exit 3 ;;
  *) error "downloading $base/SHA256SUMS: HTTP status $status" ;;
esac
# The first line for this platform's and processor's archive; its name must
# be one a release makes before anything is fetched by it.
line=$(grep -m1 -E "^[0-9a-f]{64}  notewright-.*$suffix\$" "$dest/SHA256SUMS") || exit 3
if ! [[ "$line" =~ ^([0-9a-f]{64})\ \ (notewright-[A-Za-z0-9._+-]+$suffix)$ ]]; then
  error "the release's SHA256SUMS names no notewright-VERSION-$platform-$arch$ext but: $line; nothing is downloaded"
fi
want=${BASH_REMATCH[1]}
file=${BASH_REMATCH[2]}
fetch "$base/$file" "$dest/$file"
[ "$status" = 200 ] || error "downloading $base/$file: HTTP status $status"
got=$(sha256sum "$dest/$file" | cut -d' ' -f1)
if [ "$got" != "$want" ]; then
  rm -rf "$dest"
  error "the checksum of $file is $got, but the release's SHA256SUMS says $want: the file is not the release's, so it is not run"
fi
mkdir "$dest/unpacked"
top="$dest/unpacked/${file%"$ext"}"
if [ "$platform" = linux ]; then
  tar -C "$dest/unpacked" -xzf "$dest/$file"
  [ -x "$top/bin/notewright" ] && [ -x "$top/bin/notewright-import" ] ||
    error "$file holds no bin/notewright and bin/notewright-import"
  mv "$top/bin" "$dest/bin"
else
  command -v unzip >/dev/null || error "unzip is missing: it unpacks $file"
  unzip -q "$dest/$file" -d "$dest/unpacked"
  mkdir "$dest/bin"
  for p in "${programs[@]}"; do
    [ -f "$top/$p" ] || error "$file holds no $p"
    mv "$top/$p" "$dest/bin/"
  done
fi
rm -rf "$dest/unpacked" "$dest/$file"
