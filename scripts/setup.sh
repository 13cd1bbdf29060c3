#!/usr/bin/env bash
# Installs every Debian package the project builds, runs or tests with.
# Works as root or through sudo.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -q
$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends \
  build-essential cmake ninja-build pkg-config ccache \
  qt6-base-dev qt6-base-dev-tools libqt6serialport6-dev qt6-svg-dev \
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev ffmpeg \
  libzbar-dev libjpeg62-turbo-dev zlib1g-dev libssl-dev libcurl4-openssl-dev \
  libgtest-dev libgmock-dev libbenchmark-dev \
  xvfb xauth x11-utils libxtst-dev imagemagick qpdf poppler-utils fonts-wqy-microhei qrencode \
  dbus-daemon python3-dbusmock \
  openssl ca-certificates libreoffice-writer-nogui libreoffice-calc-nogui
