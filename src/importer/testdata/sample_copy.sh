# Sourced by the make_*_sarif.sh scripts: copies the calling tool's sample/
# to /tmp/notewright-TOOL-sample and enters it. The copy sits at a fixed path,
# so the file URIs a tool writes do not depend on where this repository is;
# the tests hand that path to the importer as --scan-root.
#   source sample_copy.sh TOOL   (sets $here, the tool's folder, and $work)
here=$(cd "$(dirname "${BASH_SOURCE[1]}")" && pwd)
work=/tmp/notewright-$1-sample
rm -rf "$work"
mkdir -p "$work"
cp -R "$here/sample/." "$work/"
cd "$work"
