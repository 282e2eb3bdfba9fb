#!/usr/bin/env bash
# Installs the Debian 12 packages Tendrel needs to build, run and test.
# Only missing packages are installed; the package index is refreshed only then.
set -euo pipefail

PACKAGES=(
  g++ cmake make pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-httpserver-dev qt6-websockets-dev
  qt6-multimedia-dev qt6-connectivity-dev qt6-svg-dev
  qcoro-qt6-dev libsqlite3-dev libquazip1-qt6-dev libzxing-dev libgl-dev
  libbenchmark-dev
  fonts-material-design-icons-iconfont fonts-roboto fonts-noto-color-emoji fonts-dejavu-core
  poppler-utils cups cups-client cups-bsd printer-driver-cups-pdf
  xvfb xauth xdotool x11-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

echo "Memasang paket yang belum ada: ${missing[*]}"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
