#!/usr/bin/env bash
# Installs what is needed, builds Varnel, writes the sample project space into
# ./sample, runs the export of the sample project into its inbox and, where
# there is a display, opens Varnel's window on the same project space.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)" --target varnel-sample varnel-cli varnel

bin=build/default/tools
rm -rf sample
"$bin/varnel-sample/varnel-sample" sample
export VARNEL_HOME="$PWD/sample/home" VARNEL_REGISTRY="$PWD/sample/Registry.reg"
mkdir -p "$VARNEL_HOME"
echo "== projects"
"$bin/varnel-cli/varnel-cli" projects
echo "== export"
"$bin/varnel-cli/varnel-cli" export "Worked Example" --all
echo "== files written to $VARNEL_HOME/HVNInbox"
for f in "$VARNEL_HOME"/HVNInbox/*.csv; do
  echo "-- $f"
  cat "$f"
done

# The windowed program on the same project space, where there is a display.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "== Varnel's window on the sample project space (close it to finish)"
  build/default/src/app/varnel
else
  echo "== no display: the window cannot open here. The export above is the"
  echo "   command-line alternative; on a desktop, run from this folder:"
  echo "   VARNEL_HOME=\"$VARNEL_HOME\" VARNEL_REGISTRY=\"$VARNEL_REGISTRY\" build/default/src/app/varnel"
fi
