#!/usr/bin/env bash
# Installs every dependency, builds what it runs, and starts Video. With no
# camera attached it starts on a simulated document camera; with no display,
# under Xvfb.
# --wifi-sim adds a simulated Wi-Fi camera: wificamsim on loopback and a
# simulated WLAN with one USB adapter and the camera's hotspot "MIRL_SIM".
# --wifi-sim --frame JPEG has that camera send the given JPEG file, byte for
# byte, as its every frame.
set -euo pipefail
wifi_sim=0
sim_args=()
if [ "${1:-}" = "--wifi-sim" ]; then
  wifi_sim=1
  shift
  if [ "${1:-}" = "--frame" ] && [ $# -ge 2 ]; then
    sim_args=(--frame "$(realpath "$2")")
    shift 2
  fi
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
# Only what runs here: the programs with the libraries they bind and their
# pictures, and the camera simulators; no tests or benchmarks.
"$root/scripts/build.sh" Video QIXCom images simcam wificamsim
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

if [ "$wifi_sim" = 1 ]; then
  export ORBIVUE_WLAN=sim
  export ORBIVUE_WLAN_DIR="${XDG_RUNTIME_DIR:-/tmp}/orbivue-wlan-$(id -u)"
  mkdir -p "$ORBIVUE_WLAN_DIR"
  printf 'Simulated Wireless USB Adapter\tUSB\\VID_0BDA&PID_8179\n' > "$ORBIVUE_WLAN_DIR/adapters"
  # SSID "MIRL_SIM" in hex, quality 90, WPA2-PSK with CCMP, connectable,
  # one BSSID, the camera's default pass phrase.
  printf '4d49524c5f53494d\t90\t7\t4\t0\t1\t12345678\n' > "$ORBIVUE_WLAN_DIR/hotspots"
  : > "$ORBIVUE_WLAN_DIR/link"
  simout="$(mktemp)"
  "$bin/wificamsim" --listen 127.0.0.1:0 "${sim_args[@]}" > "$simout" 2>/dev/null &
  simpid=$!
  trap 'kill "$simpid" 2>/dev/null || true; rm -f "$simout"' EXIT
  for _ in $(seq 50); do
    grep -q listening "$simout" && break
    sleep 0.1
  done
  export ORBIVUE_WIFICAM_ADDR="$(sed -n 's/^listening //p' "$simout")"
  # The simulated camera's hotspot is the one bound, unless the settings bind
  # one already (the setup assistant binds another). The settings live beside
  # the program when it may write there, else in this user's own folder.
  if [ -w "$bin" ] && { [ ! -e "$bin/System.ini" ] || [ -w "$bin/System.ini" ]; }; then
    ini="$bin/System.ini"
  else
    ini="${XDG_CONFIG_HOME:-$HOME/.config}/orbivue/System.ini"
    mkdir -p "$(dirname "$ini")"
    [ -e "$ini" ] || cp "$bin/System.ini" "$ini" 2>/dev/null || true
  fi
  if ! grep -qi '^\[wifi\]' "$ini" 2>/dev/null; then
    if [ -s "$ini" ] && [ -n "$(tail -c1 "$ini")" ]; then echo >> "$ini"; fi
    printf '[Wifi]\nName=MIRL_SIM\n' >> "$ini"
  fi
  echo "Simulated Wi-Fi camera at $ORBIVUE_WIFICAM_ADDR, WLAN in $ORBIVUE_WLAN_DIR"
  if [ -n "${ORBIVUE_SIMCAM_DIR:-}" ]; then
    echo "Unplug the simulated USB camera to see the Wi-Fi camera:" \
         "ORBIVUE_SIMCAM_DIR=$ORBIVUE_SIMCAM_DIR $bin/simcam unplug cam1"
  fi
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting Video under Xvfb"
  xvfb-run -a -s "-screen 0 1920x1080x24" "$bin/Video" "$@"
  exit $?
fi
"$bin/Video" "$@"
