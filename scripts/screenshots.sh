#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Shows Tarnwick+ as a user sees it, on a private X server with a tray host, and saves
# screenshots to screenshots/: the tray icon, the menu opened by a left and by a right
# click, and the menu after "Kill All Processes" has ended the listeners started here.
# With --long: 60 listeners and a project named in 120 characters, the menu that must scroll
# in one column and stay narrow.
#
# For developers, not CI. Needs a build (scripts/build.sh) and the desktop tools
# (scripts/install-deps.sh --desktop-tools). The program runs with its own settings and
# runtime folders, watching only the ports of its own listeners, so it neither touches
# your settings nor ends anything else that listens on this machine.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
program="$build/src/tarnwick"
listener="$build/tests/test_listener"
out=screenshots
for f in "$program" "$listener"; do
  [ -x "$f" ] || { echo "missing $f: build first (scripts/build.sh)" >&2; exit 1; }
done
for tool in Xvfb tint2 xdotool import; do
  command -v "$tool" >/dev/null || { echo "missing $tool: scripts/install-deps.sh --desktop-tools" >&2; exit 1; }
done
mkdir -p "$out"

. scripts/lib/xvfb.sh

start_xvfb

# A light top panel holding only a tray and a clock. Backgrounds come first: tint2 numbers
# them in the order they are defined.
cat >"$work/tint2rc" <<'EOF'
rounded = 0
border_width = 0
background_color = #d8dee9 100
border_color = #000000 0

panel_items = SC
panel_size = 100% 32
panel_position = top center horizontal
panel_background_id = 1
systray_padding = 6 4 6
systray_background_id = 0
systray_icon_size = 22
systray_sort = ascending
time1_format = %H:%M
time1_font = sans 10
clock_font_color = #2e3440 100
clock_padding = 8 0
EOF
start_tint2

# Listeners on a few free ports in a small range that only this run watches.
count=3 first=9871 last=9879 storefront=storefront
if [ "${1:-}" = "--long" ]; then
  count=60 first=9800 last=9899 out=screenshots/long
  mkdir -p "$out"
  storefront="storefront-$(printf 'x%.0s' $(seq 97))-admin-panel"
fi
ports=()
for port in $(seq "$first" "$last"); do
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then ports+=("$port"); fi
  [ "${#ports[@]}" -eq "$count" ] && break
done
for port in "${ports[@]}"; do
  "$listener" 127.0.0.1 "$port" >/dev/null &
  pids+=($!)
done

# Private settings: watch only this run's ports, and two projects for the projects section.
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME/tarnwick" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
cat >"$XDG_CONFIG_HOME/tarnwick/tarnwick.conf" <<EOF
[General]
monitoredPortRanges="@ByteArray([{\\"lowerBound\\":$first,\\"upperBound\\":$last}])"
projects="@ByteArray([{\\"name\\":\\"$storefront\\",\\"path\\":\\"$work\\",\\"packageManager\\":\\"npm\\",\\"isRunning\\":false},{\\"name\\":\\"api\\",\\"path\\":\\"$work\\",\\"packageManager\\":\\"pnpm\\",\\"isRunning\\":true,\\"port\\":${ports[0]}}])"
EOF

start=$(date +%s%N)
"$program" >"$work/tarnwick.log" 2>&1 &
pids+=($!)
# The program's windows share its class; the tray icon is the small one (the settings
# window opened at launch is the large one).
find_icon() {
  local id
  for id in $(xdotool search --onlyvisible --class tarnwick 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    [ "$WIDTH" -le 64 ] && { echo "$id"; return; }
  done
}
icon=""
deadline=$((SECONDS + 15))
while [ -z "$icon" ] && [ "$SECONDS" -lt "$deadline" ]; do
  icon=$(find_icon || true)
  [ -n "$icon" ] || sleep 0.05
done
[ -n "$icon" ] || { echo "no tray icon appeared"; cat "$work/tarnwick.log"; exit 1; }
echo "status item after $((($(date +%s%N) - start) / 1000000)) ms"
# Let the first scan finish (one lsof run per watched port).
sleep 6

shot() { import -window root "$out/$1.png"; echo "saved $out/$1.png"; }
open_menu() {
  xdotool mousemove --window "$icon" 11 11 click "$1"
  sleep 1.5
}
close_menu() {
  xdotool key Escape
  sleep 0.5
}

shot launch-window
# Without a window manager the launch window sits over the panel: move it clear of the tray.
for id in $(xdotool search --onlyvisible --class tarnwick 2>/dev/null); do
  [ "$id" = "$icon" ] || xdotool windowmove "$id" 260 130
done
sleep 0.5
shot icon
eval "$(xdotool getwindowgeometry --shell "$icon")"
import -window root -crop "64x40+$((X - 21))+0" png:- | convert png:- -scale 400% "$out/icon-closeup.png"

open_menu 1
shot menu-left-click
# The second project's submenu, opened from the keyboard.
xdotool key Down Down Down Right
sleep 1
shot menu-project-submenu
close_menu
close_menu
open_menu 3
shot menu-right-click

# "Kill All Processes" is the third item from the bottom; Up from no selection starts there.
xdotool key Up Up Up Return
echo "chose Kill All Processes"
listening() {
  local n=0
  for port in "${ports[@]}"; do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && n=$((n + 1)); done
  echo "$n"
}
echo "listening before: ${#ports[@]} on ports ${ports[*]}"
for _ in $(seq 100); do
  [ "$(listening)" -eq 0 ] && break
  sleep 0.1
done
echo "still listening after Kill All Processes: $(listening)"
# The kill sequence waits 2 s before its check, the refresh follows 1 s later and takes
# its own time.
sleep 12
open_menu 1
shot menu-after-kill-all
# "Settings" is the second item from the bottom.
xdotool key Up Up Return
sleep 2
shot settings-from-menu
echo "program log:"
cat "$work/tarnwick.log"
