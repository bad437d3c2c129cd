#!/usr/bin/env bash
# Renders each dialog of the windowed program over the sample project space on
# a virtual X display (Xvfb, the xcb platform) and saves PNG screenshots in
# docs/. Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if ! command -v xvfb-run >/dev/null; then
  apt-get update && apt-get install -y --no-install-recommends xvfb xauth
fi
cmake --preset default
cmake --build --preset default -j "$(nproc)" --target varnel-sample varnel-screens

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/default/tools/varnel-sample/varnel-sample "$work/sample"
mkdir -p "$work/home"
VARNEL_HOME="$work/home" VARNEL_REGISTRY="$work/sample/Registry.reg" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1024x768x24" build/default/tools/varnel-screens/varnel-screens docs
