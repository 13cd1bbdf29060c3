#!/usr/bin/env bash
# Saves screenshots of the start-up splash, the message dialog, the storage
# folder dialog, the second-camera window (on a simulated second camera), the
# Wi-Fi assistant without an adapter, and the main window on the simulated
# camera with the palette's boxes, the menu opened after a box, the menu
# opened and closed again (as the screen shows it, not painted anew), the compare
# grid after a press, its limit hint, the box refusing a seventeenth window,
# the import picker and the scan mode, as they look on 1920 x 1080 and
# 3840 x 2160 screens under Xvfb, into <build>/screenshots/<width>x<height>/.
# Builds what it runs first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORBIVUE_BUILD_DIR:-$root/build}"
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  "$root/scripts/build.sh"
fi
cmake --build "$build" --target test_app simcam images
for size in 1920x1080 3840x2160; do
  out="$build/screenshots/$size"
  mkdir -p "$out"
  ORBIVUE_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 ${size}x24" "$build/bin/test_app" --gtest_filter='Screenshots.*'
  echo "Screenshots in $out"
done
