#!/usr/bin/env bash
# Installs every dependency, builds everything and runs every test through CTest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build="${ORBIVUE_BUILD_DIR:-$root/build}"
# GUI tests run on the offscreen platform; nothing here needs a display.
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 300
