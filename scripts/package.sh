#!/usr/bin/env bash
# Builds Varnel's Debian package and checks it: lintian, desktop-file-validate
# and appstreamcli must find nothing to object to. The last line printed is
# the package's path.
#
#   bash scripts/package.sh [BUILD_FOLDER]
#
# BUILD_FOLDER (default build/default) is configured with the default preset:
# the package reuses that optimised build with debug information, stripped as
# Debian strips its own, so the test command compiles nothing extra for it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${1:-build/default}

echo "== package"
cmake --preset default -B "$build"
cmake --build "$build" -j "$(nproc)" --target varnel_dist
rm -rf "$build/package"
(cd "$build" && cpack -B "$PWD/package")
deb=$(echo "$build"/package/varnel_*.deb)

echo "== lintian"
lintian --display-info --fail-on error,warning,info "$deb"

# The desktop entry and the metainfo as the package ships them.
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
echo "== desktop-file-validate"
# It exits 0 after hints and warnings too: any output is a failure here.
if ! report=$(desktop-file-validate "$tree"/usr/share/applications/*.desktop 2>&1) ||
  [ -n "$report" ]; then
  echo "$report"
  exit 1
fi
echo "== appstreamcli validate-tree"
# --no-net: the screenshots' web address is not reached from the build machine.
appstreamcli validate-tree --no-net "$tree"

echo "$deb"
