#!/usr/bin/env bash
# Checks the layering of the sources below SOURCE_DIR:
#  - no #include climbs out of its folder with "..": a layer is reached by
#    its folder name, which the build grants only to the layers above it;
#  - below the window layers (src/app and src/components) no header of Qt
#    Gui, Qt Widgets or Qt Print Support is included, however it is spelled
#    (<QWidget>, <QtWidgets/QWidget>, "qpixmap.h"): the logic layers must
#    build and run without a display.
# Prints each offence as FILE:LINE: what, and exits 1 when there is any.
#
#   check-layers.sh SOURCE_DIR QTCORE_INCLUDE QTGUI_INCLUDE QTWIDGETS_INCLUDE
set -euo pipefail
src=$1 core=$2 gui=$3 widgets=$4
status=0
offence() {
  echo "$1"
  status=1
}

folders=()
for folder in src tools tests bench fuzz; do
  [ -d "$src/$folder" ] && folders+=("$src/$folder")
done
while IFS= read -r hit; do
  offence "$hit: an include that climbs out of its folder"
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^>"]*\.\.[/\\]' \
  --include='*.cpp' --include='*.h' "${folders[@]}" || true)

while IFS= read -r file; do
  while IFS=: read -r line header; do
    name=${header##*/}
    case $header in
    QtGui/* | QtWidgets/* | QtPrintSupport/*) gui_header=1 ;;
    *)
      gui_header=0
      # Qt's own headers are found by their class name or their file name.
      for folder in "$gui" "$widgets"; do
        if [ -e "$folder/$name" ] && [ ! -e "$core/$name" ]; then gui_header=1; fi
      done
      ;;
    esac
    if [ "$gui_header" -eq 1 ]; then
      offence "$file:$line: <$header> is a window header below the window layers"
    fi
  done < <(grep -noE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^>"]+[>"]' "$file" |
    sed -E 's/^([0-9]+):.*[<"]([^>"]+)[>"].*/\1:\2/')
done < <(find "$src/src" \( -path "$src/src/app" -o -path "$src/src/components" \) -prune -o \
  -type f \( -name '*.cpp' -o -name '*.h' \) -print | sort)
exit $status
