#!/usr/bin/env bash
# The layering check must catch what it is for: a tree with an include that
# climbs out of its folder and window headers, spelled three ways, below the
# window layers fails with one line for each; the same headers in the window
# layers pass.
#
#   check-layers-test.sh CHECK QTCORE_INCLUDE QTGUI_INCLUDE QTWIDGETS_INCLUDE
set -euo pipefail
check=$1
shift
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src/db" "$tree/src/components" "$tree/src/app"
printf '%s\n' '#include "../../estimating/ErrorText.h"' '#include <QtWidgets/QMessageBox>' \
  '#include <QPixmap>' '#include "qcolor.h"' '#include <QString>' >"$tree/src/db/Planted.cpp"
printf '%s\n' '#include <QWidget>' '#include <QPixmap>' >"$tree/src/components/Widget.cpp"
printf '%s\n' '#include <QMessageBox>' >"$tree/src/app/Form.cpp"
status=0
out=$(bash "$check" "$tree" "$@") || status=$?
expected="$tree/src/db/Planted.cpp:1:#include \"../../estimating/ErrorText.h\": an include that climbs out of its folder
$tree/src/db/Planted.cpp:2: <QtWidgets/QMessageBox> is a window header below the window layers
$tree/src/db/Planted.cpp:3: <QPixmap> is a window header below the window layers
$tree/src/db/Planted.cpp:4: <qcolor.h> is a window header below the window layers"
if [ "$status" -ne 1 ] || [ "$out" != "$expected" ]; then
  echo "the check missed the planted faults (status $status):"
  echo "$out"
  exit 1
fi
echo "the planted faults were caught"
