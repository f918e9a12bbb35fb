#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tray program on real panels: a private X server (Xvfb), a private session bus, two real
# listeners on free loopback ports and settings that watch exactly those ports.
#   1. The tray program starts first, xfce4-panel 3 s later (a login race): the program's
#      item is registered with the panel's StatusNotifierWatcher (Title "Tarnwick+", the
#      theme icon, pixmaps, ItemIsMenu, Menu), no XEmbed icon beside it and no window. A left
#      click and a right click each make the panel draw the menu at the icon with the current
#      rows; choosing the first process row there ends that listener.
#   2. The program starts again while the panel runs: the same item; its settings window
#      opens titled "Tarnwick+ Settings"; the panel's menu ends the other listener.
#   3. The panel quits and tint2 (a tray without a watcher) takes its place: the program's
#      XEmbed icon docks there, and a right click opens the program's own menu.
#   4. tint2 quits and xfce4-panel comes back: the item registers with the new watcher and
#      the XEmbed icon is hidden again.
# Exits 77 (skipped) only when Xvfb or xfce4-panel cannot be started here.
#   status-notifier.sh TRAY_PROGRAM TEST_LISTENER [SCREENSHOT_DIR]
tray=${1:?usage: status-notifier.sh TRAY_PROGRAM TEST_LISTENER [SCREENSHOT_DIR]}
listener=${2:?usage: status-notifier.sh TRAY_PROGRAM TEST_LISTENER [SCREENSHOT_DIR]}
shots=${3:-}
source "$(dirname "$0")/session.sh"

command -v xfce4-panel >/dev/null || skip "xfce4-panel is not installed (scripts/install-deps.sh installs it)"
start_x_session 2 xdotool tint2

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

check_item() {
    local item=$1 service path
    service=${item%%/*}
    path=/${item#*/}
    item_property() { property "$service" "$path" org.kde.StatusNotifierItem "$1"; }
    echo "  item $item: Id '$(item_property Id)', Title '$(item_property Title)'," \
        "Menu '$(item_property Menu)', ItemIsMenu $(item_property ItemIsMenu)"
    [ "$(item_property Title)" = "Tarnwick+" ] || fail "the item's Title is '$(item_property Title)'"
    [ "$(item_property Id)" = "dev.tarnwick.TarnwickPlus" ] || fail "the item's Id is '$(item_property Id)'"
    [ "$(item_property IconName)" = "dev.tarnwick.TarnwickPlus" ] ||
        fail "the item's IconName is '$(item_property IconName)'"
    [ "$(item_property Category)" = "ApplicationStatus" ] || fail "the item's Category is '$(item_property Category)'"
    [ "$(item_property Status)" = "Active" ] || fail "the item's Status is '$(item_property Status)'"
    [ "$(item_property ItemIsMenu)" = "true" ] || fail "the item is not a menu"
    [[ $(item_property Menu) == */MenuBar ]] || fail "the item names no menu"
    [[ $(item_property IconPixmap) == *"array of bytes"* ]] || fail "the item has no pixmaps"
    menu_name=$service
}
own_windows() { xdotool search --onlyvisible --classname '^tarnwick-tray$' 2>/dev/null | wc -l; }
# Visible windows that are not the program's: the panel's, and the menus it pops up.
panel_windows() { echo $(($(xdotool search --onlyvisible --name '' 2>/dev/null | wc -l) - $(own_windows))); }
# A click with button $1 on the panel's last plugin, the status tray, at its right end.
click_tray_icon() {
    local panel
    panel=$(xdotool search --onlyvisible --classname '^xfce4-panel$' | head -n 1)
    eval "$(xdotool getwindowgeometry --shell "$panel")"
    xdotool mousemove $((X + WIDTH - 14)) $((Y + HEIGHT / 2)) click "$1"
}
screenshot() {
    [ -n "$shots" ] && command -v import >/dev/null || return 0
    mkdir -p "$shots"
    import -window root "$shots/$1.png" && echo "  screenshot: $shots/$1.png"
}
# A click with button $1 makes the panel draw the menu (a popup of its own), not the program.
expect_panel_menu() {
    local before after
    before=$(panel_windows)
    click_tray_icon "$1"
    wait_for 100 count_is -gt "$before" panel_windows || fail "a click with button $1 on the item showed no menu"
    after=$(panel_windows)
    [ "$(own_windows)" -eq "$2" ] || fail "a click with button $1 opened a window of the program's"
    echo "  button $1: the panel drew the menu ($before -> $after panel windows)"
}
# The first process row of the menu the panel draws: the keyboard walks the enabled rows
# (Refresh, the project "site", then the processes).
choose_first_process() {
    local first pid
    first=$(dump_menu "$menu_name" | grep -m 1 "(PID: ")
    pid=$(sed 's/.*(PID: \([0-9]*\),.*/\1/' <<<"$first")
    xdotool key Down Down Down Return
    wait_for 300 bash -c "! kill -0 $pid 2>/dev/null" || fail "choosing \"$first\" in the panel's menu did not end it"
    echo "  chose \"$first\" in the panel's menu: it ended"
}

echo "1. the tray program first, the panel 3 s later"
start tray-first "$tray" --background
first=$started
sleep 3
kill -0 "$first" 2>/dev/null || fail "the tray program exited"
start panel xfce4-panel --disable-wm-check
panel=$started
wait_for 600 watcher_present || skip "xfce4-panel did not start its StatusNotifierWatcher: $(tail -n 3 "$work/panel.log")"
item=$(wait_for_item "$first") || fail "the tray program's item was not registered with the late watcher"
check_item "$item"
wait_for 100 count_is -eq 0 own_windows || fail "an XEmbed icon or a window shows beside the item (--background)"
echo "  no XEmbed icon beside the item, no window at a start with --background"
wait_for 300 menu_lists "$menu_name" 2 || fail "the menu does not list both listeners"
screenshot late-panel
panel_alone=$(panel_windows)
expect_panel_menu 1 0
screenshot late-panel-left-click
xdotool key Escape
wait_for 50 count_is -eq "$panel_alone" panel_windows
expect_panel_menu 3 0
screenshot late-panel-right-click
choose_first_process

echo "2. the panel first, then the tray program"
stop "$first"
start tray-second "$tray"
second=$started
item=$(wait_for_item "$second") || fail "the tray program's item was not registered"
check_item "$item"
wait_for 300 bash -c "xdotool search --onlyvisible --name '^Tarnwick\\+ Settings\$' >/dev/null 2>&1" ||
    fail "no window titled exactly \"Tarnwick+ Settings\""
echo "  the settings window is titled \"Tarnwick+ Settings\""
windows=$(own_windows)
wait_for 300 menu_lists "$menu_name" 1 || fail "the menu does not list the listener left"
expect_panel_menu 1 "$windows"
screenshot panel-first-left-click
choose_first_process

echo "3. the panel quits; tint2, a tray without a watcher"
stop "$panel"
cat >"$work/tint2rc" <<'RC'
panel_items = S
panel_size = 100% 32
panel_position = top center horizontal
systray_icon_size = 22
RC
start tint2 tint2 -c "$work/tint2rc"
tint2=$started
# The XEmbed icon: a small window of the program's docked in tint2's tray.
find_icon() {
    local id
    for id in $(xdotool search --onlyvisible --classname '^tarnwick-tray$' 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id")"
        [ "$WIDTH" -le 64 ] && { echo "$id"; return 0; }
    done
    return 1
}
icon=$(wait_for 300 find_icon) || fail "no XEmbed icon docked in tint2"
echo "  the XEmbed icon docked in tint2"
before=$(own_windows)
xdotool mousemove --window "$icon" 8 8 click 3
wait_for 100 count_is -gt "$before" own_windows || fail "a right click on the XEmbed icon opened no menu"
echo "  a right click on it opened the program's menu"
screenshot tint2-menu
xdotool key Escape

echo "4. tint2 quits, xfce4-panel comes back: the item registers again, the XEmbed icon goes"
stop "$tint2"
start panel-again xfce4-panel --disable-wm-check
wait_for 600 watcher_present || fail "xfce4-panel did not start its StatusNotifierWatcher again"
wait_for_item "$second" >/dev/null || fail "the item was not registered again with the new watcher"
wait_for 100 bash -c "! xdotool getwindowname $icon >/dev/null 2>&1 || ! xdotool search --onlyvisible --classname '^tarnwick-tray\$' | grep -qx $icon" ||
    fail "the XEmbed icon still shows beside the registered item"
echo "  registered again; the XEmbed icon is hidden"
screenshot panel-again
echo "ok"
