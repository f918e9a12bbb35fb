#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders the settings window's tabs, the port alert and the add-project sheet (every tab
# again in the light and the dark appearance), and the tray menu in both, into screenshots/
# under a virtual X display, and prints the window's resident memory and slowest tab switch.
# Then the real window as a user meets it, under Xvfb with a window manager (openbox), driven
# by xdotool from the keyboard and grabbed whole with import: the focus ring, the tab keys,
# and the add-project sheet as a dialog centred on the window, before and after it moves.
# Needs: scripts/install-deps.sh --desktop-tools (xvfb, xauth, openbox, xdotool, imagemagick).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset plain >/dev/null
cmake --build build --target settings_tests statusbar_tests test_settings_window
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

# The window as a user meets it.
(
  set +e
  export XDG_CONFIG_HOME="$scratch" XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=xcb
  Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n 1 "$scratch/display")"
  openbox >/dev/null 2>&1 &
  wm=$!
  build/tests/test_settings_window >/dev/null 2>&1 &
  program=$!
  trap 'kill $program $wm $xvfb 2>/dev/null' EXIT
  shot() { sleep 0.7; import -window root "screenshots/desktop-$1.png"; echo "wrote screenshots/desktop-$1.png"; }
  for _ in $(seq 900); do xdotool search --onlyvisible --name "Tarnwick. Settings" >/dev/null 2>&1 && break; sleep 0.1; done
  window=$(xdotool search --onlyvisible --name "Tarnwick. Settings" | head -n 1)
  [ -n "$window" ] || { echo "the settings window did not show under Xvfb" >&2; exit 1; }
  sleep 1
  xdotool windowactivate "$window" 2>/dev/null || true
  sleep 0.5
  xdotool key Tab; shot general-focus
  xdotool key ctrl+Tab ctrl+Tab; xdotool key Tab; shot processes-remove-focus
  xdotool key ctrl+Page_Down ctrl+Page_Down; xdotool key Tab; shot appearance-segment-focus
  xdotool key ctrl+Page_Up; xdotool key Tab; shot projects-add-focus
  xdotool key space; shot sheet-open
  xdotool windowmove "$window" 40 40; shot sheet-after-move
  xdotool key Escape; shot sheet-closed
  xdotool key Escape; shot window-closed
)
