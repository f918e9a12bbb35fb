#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times exec to status icon docked in a tray, for tarnwick-tray (a plain start, launch
# window and all) against bench/tools/minimal_tray (an application and one QSystemTrayIcon),
# on a private Xvfb display with tint2 as the tray host. Runs alternate; medians and their
# ratio are printed.            scripts/bench-startup.sh [runs]
# Needs a build with the benchmarks (scripts/build.sh) and the desktop tools
# (scripts/install-deps.sh --desktop-tools).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}
build=${BUILD_DIR:-build}
dock_time="$build/bench/dock_time"
minimal="$build/bench/minimal_tray"
tray="$build/src/tarnwick-tray"
for f in "$dock_time" "$minimal" "$tray"; do
  [ -x "$f" ] || { echo "missing $f: build first (scripts/build.sh)" >&2; exit 1; }
done

. scripts/lib/xvfb.sh

start_xvfb
printf 'panel_items = S\npanel_size = 100%% 32\npanel_position = top center horizontal\nsystray_icon_size = 22\n' \
  >"$work/tint2rc"
start_tint2

# The program runs on settings and a runtime folder of its own, with no session bus, so
# it docks through XEmbed exactly as the minimal program does. A bus address that leads
# nowhere, rather than none: without one, D-Bus would launch a bus of its own on the display.
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"

ours=()
theirs=()
for _ in 1 2; do "$dock_time" "$minimal" >/dev/null; "$dock_time" "$tray" >/dev/null; done # warm caches
for i in $(seq "$runs"); do
  theirs+=("$("$dock_time" "$minimal")")
  ours+=("$("$dock_time" "$tray")")
done
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
m_ours=$(median "${ours[@]}")
m_theirs=$(median "${theirs[@]}")
echo "exec to icon docked, median of $runs alternating runs:"
echo "  tarnwick-tray:  $m_ours ms"
echo "  minimal_tray:   $m_theirs ms"
echo "  ratio:          $(awk "BEGIN { printf \"%.2f\", $m_ours / $m_theirs }")"
