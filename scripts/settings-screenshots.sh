#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders the settings window's tabs, the port alert and the add-project sheet (every tab
# again in the light and the dark appearance), and the tray menu in both, into screenshots/
# under a virtual X display, and prints the window's resident memory and slowest tab switch.
# Needs: scripts/install-deps.sh --desktop-tools (xvfb, xauth).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_WERROR=ON -DTARNWICK_BUILD_TESTS=ON >/dev/null
cmake --build build --target settings_tests statusbar_tests
mkdir -p screenshots
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/runtime"
# A private config and runtime folder: the run never touches the user's settings.
env QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$scratch" XDG_RUNTIME_DIR="$scratch/runtime" \
  TARNWICK_SCREENSHOT_DIR="$PWD/screenshots" \
  xvfb-run -a -s "-screen 0 1280x800x24" \
  build/tests/settings_tests --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_Screenshots*'
env QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$scratch" XDG_RUNTIME_DIR="$scratch/runtime" \
  TARNWICK_SCREENSHOT_DIR="$PWD/screenshots" \
  xvfb-run -a -s "-screen 0 1280x800x24" \
  build/tests/statusbar_tests --gtest_filter='*TrayMenuLook*'
