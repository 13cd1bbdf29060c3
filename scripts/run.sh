#!/usr/bin/env bash
# Installs every dependency, builds, and starts Video. With no camera attached it
# starts on a simulated document camera; with no display, under Xvfb.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build="${ORBIVUE_BUILD_DIR:-$root/build}"
bin="$build/bin"

if [ -z "${ORBIVUE_SIMCAM_DIR:-}" ] && ! ls /dev/video* >/dev/null 2>&1; then
  export ORBIVUE_SIMCAM_DIR="${XDG_RUNTIME_DIR:-/tmp}/orbivue-simcam-$(id -u)"
  mkdir -p "$ORBIVUE_SIMCAM_DIR"
  if [ -x "$bin/simcam" ] && [ -z "$("$bin/simcam" list 2>/dev/null)" ]; then
    "$bin/simcam" create
  fi
  echo "No camera attached: using the simulated camera in $ORBIVUE_SIMCAM_DIR"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting Video under Xvfb"
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$bin/Video" "$@"
fi
exec "$bin/Video" "$@"
