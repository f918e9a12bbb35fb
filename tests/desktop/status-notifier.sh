#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tray program on a real StatusNotifierItem panel: a private X server (Xvfb), a private
# session bus and xfce4-panel with its status tray.
#   1. The tray program starts first, the panel 3 s later (a login race): the program's item
#      must be registered with the panel's StatusNotifierWatcher, titled "Tarnwick+" and
#      named by the theme icon, with no XEmbed icon beside it; a left click opens the menu.
#   2. The program starts again while the panel runs: the same, through Qt's own item, and
#      its settings window opens titled "Tarnwick+ Settings".
# Exits 77 (skipped) only when Xvfb or xfce4-panel cannot be started here.
#   status-notifier.sh TRAY_PROGRAM [SCREENSHOT_DIR]
set -uo pipefail

tray=${1:?usage: status-notifier.sh TRAY_PROGRAM [SCREENSHOT_DIR]}
shots=${2:-}
skip() {
    echo "SKIPPED: $*" >&2
    exit 77
}
fail() {
    echo "FAILED: $*" >&2
    for log in "$work"/*.log; do
        echo "--- $(basename "$log")" >&2
        tail -n 20 "$log" >&2
    done
    exit 1
}

for tool in Xvfb xfce4-panel; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh installs it)"
done
for tool in dbus-daemon dbus-send xdotool; do
    command -v "$tool" >/dev/null || { echo "FAILED: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d)
chmod 700 "$work"
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Everything private: no setting, cache or bus of the user's is read or written.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY SESSION_MANAGER
export QT_QPA_PLATFORM=xcb

# Xvfb picks a free display itself and writes its number to fd 3. -noreset: an X server
# resets when its last client leaves, and the tray program's display check, the first
# client here, leaves just before Qt connects; a connection during the reset is refused.
Xvfb -displayfd 3 -noreset -screen 0 1024x640x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || skip "Xvfb did not start: $(tail -n 3 "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"

dbus-daemon --session --nofork --print-address=3 3>"$work/bus" >"$work/dbus.log" 2>&1 &
pids+=($!)
for _ in $(seq 300); do [ -s "$work/bus" ] && break; sleep 0.1; done
[ -s "$work/bus" ] || fail "the session bus did not start"
export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")

# One panel along the top holding only the status tray (no first-start dialog).
channel=$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml
mkdir -p "$channel"
cat >"$channel/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-2" type="string" value="systray"/>
  </property>
</channel>
XML

bus_call() { dbus-send --session --print-reply=literal "$@" 2>/dev/null; }
# A property's value as text, without dbus-send's "variant" label.
property() {
    bus_call --dest="$1" "$2" org.freedesktop.DBus.Properties.Get "string:$3" "string:$4" |
        sed '1s/^ *variant *//'
}
watcher_present() {
    bus_call --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher |
        grep -q true
}
# The registered item ("busname/path") that belongs to process $1, if any.
item_of() {
    local item pid
    for item in $(property org.kde.StatusNotifierWatcher /StatusNotifierWatcher org.kde.StatusNotifierWatcher \
        RegisteredStatusNotifierItems | tr ' ' '\n' | grep '/'); do
        pid=$(bus_call --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetConnectionUnixProcessID \
            "string:${item%%/*}" | awk '{print $2}')
        [ "$pid" = "$1" ] && { echo "$item"; return 0; }
    done
    return 1
}
wait_for_item() {
    local item
    for _ in $(seq 150); do
        item=$(item_of "$1") && { echo "$item"; return 0; }
        sleep 0.2
    done
    return 1
}
check_item() {
    local item=$1 service path title icon pixmaps
    service=${item%%/*}
    path=/${item#*/}
    title=$(property "$service" "$path" org.kde.StatusNotifierItem Title)
    icon=$(property "$service" "$path" org.kde.StatusNotifierItem IconName)
    echo "  item $item: Title '$title', IconName '$icon'"
    [ "$title" = "Tarnwick+" ] || fail "the item's Title is '$title'"
    [ "$icon" = "dev.tarnwick.TarnwickPlus" ] || fail "the item's IconName is '$icon'"
    pixmaps=$(property "$service" "$path" org.kde.StatusNotifierItem IconPixmap)
    [[ $pixmaps == *"array of bytes"* ]] || fail "the item has no pixmaps"
}
visible_windows() { xdotool search --onlyvisible --classname '^tarnwick-tray$' 2>/dev/null | wc -l; }
# A left click on the panel's last plugin, the status tray, at its right end.
click_tray_icon() {
    local panel
    panel=$(xdotool search --onlyvisible --classname '^xfce4-panel$' | head -n 1)
    eval "$(xdotool getwindowgeometry --shell "$panel")"
    xdotool mousemove $((X + WIDTH - 14)) $((Y + HEIGHT / 2)) click 1
}
expect_menu_on_click() {
    local before=$1 after
    click_tray_icon
    for _ in $(seq 200); do
        after=$(visible_windows)
        [ "$after" -gt "$before" ] && break
        sleep 0.1
    done
    [ "$after" -gt "$before" ] || fail "a left click on the tray icon opened no menu"
    echo "  a left click opened the menu"
}
screenshot() {
    [ -n "$shots" ] && command -v import >/dev/null || return 0
    mkdir -p "$shots"
    import -window root "$shots/$1.png" && echo "  screenshot: $shots/$1.png"
}

echo "1. the tray program first, the panel 3 s later"
"$tray" --background >"$work/tray-first.log" 2>&1 &
first=$!
pids+=($first)
sleep 3
kill -0 "$first" 2>/dev/null || fail "the tray program exited"
xfce4-panel --disable-wm-check >"$work/panel.log" 2>&1 &
pids+=($!)
for _ in $(seq 300); do watcher_present && break; sleep 0.2; done
watcher_present || skip "xfce4-panel did not start its StatusNotifierWatcher: $(tail -n 3 "$work/panel.log")"
item=$(wait_for_item "$first") || fail "the tray program's item was not registered with the late watcher"
check_item "$item"
# The XEmbed icon goes once the program hears back from the watcher.
for _ in $(seq 100); do
    [ "$(visible_windows)" -eq 0 ] && break
    sleep 0.1
done
[ "$(visible_windows)" -eq 0 ] || fail "an XEmbed icon or a window shows beside the item (--background)"
echo "  no XEmbed icon beside the item, no window at a start with --background"
screenshot late-panel
expect_menu_on_click 0
screenshot late-panel-menu
xdotool key Escape

echo "2. the panel first, then the tray program"
kill "$first"
for _ in $(seq 100); do kill -0 "$first" 2>/dev/null || break; sleep 0.1; done
"$tray" >"$work/tray-second.log" 2>&1 &
second=$!
pids+=($second)
item=$(wait_for_item "$second") || fail "the tray program's item was not registered"
check_item "$item"
for _ in $(seq 300); do
    xdotool search --onlyvisible --name '^Tarnwick\+ Settings$' >/dev/null 2>&1 && break
    sleep 0.1
done
xdotool search --onlyvisible --name '^Tarnwick\+ Settings$' >/dev/null ||
    fail "no window titled exactly \"Tarnwick+ Settings\""
echo "  the settings window is titled \"Tarnwick+ Settings\""
sleep 1
screenshot panel-first
expect_menu_on_click "$(visible_windows)"
screenshot panel-first-menu
echo "ok"
