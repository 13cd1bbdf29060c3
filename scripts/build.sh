#!/usr/bin/env bash
# Configures the tree and builds it into build/ (or $ORBIVUE_BUILD_DIR): every
# target, or, given target names, only those and what they are built from.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORBIVUE_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ $# -gt 0 ]; then
  cmake --build "$build" -j "$(nproc)" --target "$@"
else
  cmake --build "$build" -j "$(nproc)"
fi
