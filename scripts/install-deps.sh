#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs, on Debian 12, every package needed to build, run and test Tarnwick+.
# Only missing packages are installed; a machine that has them all is left alone.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 breeze-icon-theme fonts-dejavu-core
  libsystemd-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang-format
  lsof procps
)
# The project tests start real development servers through npm.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi
if [ "${1:-}" = "--desktop-tools" ]; then
  # For scripts/screenshots.sh: a headless X server, a tray host and input tools.
  packages+=(xvfb xauth tint2 xdotool imagemagick x11-utils)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
