#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tray program in a Wayland session: headless sway (no screen, no input device) with
# waybar's tray, a private session bus, two real listeners on free loopback ports and
# settings that watch exactly those ports. sway refuses to run as root, so as root the whole
# session (sway, waybar, the bus, the listeners and the program) runs as the unprivileged
# user nobody, in a scratch folder of its own; as any other user it runs as that user.
#   1. The program (Qt's Wayland platform) starts first, waybar 3 s later (as at a login):
#      the item registers with waybar's watcher; with --background no window shows at all.
#   2. A host that asks the program to show the menu itself (ContextMenu, as sway's own bar
#      does) gets the settings window, and no other window: a Wayland client cannot place a
#      popup of its own at a panel's icon.
#   3. A left click, then a right click on the icon (headless sway has no pointer:
#      test_pointer, a small client of zwlr_virtual_pointer_v1, gives it one) make waybar
#      draw the menu from the bus with the current rows (it asks for them first); no window
#      of the program's opens; a click on the first process row there ends that listener.
#      The rows are found on a screenshot (grim): the enabled ones are the lines of dark
#      text in the menu.
#   4. waybar restarts: the item registers with the new watcher.
#   5. A second start hands over to the running program, which shows its settings window.
#   6. "Quit" from the menu on the bus ends the program; started again while waybar runs,
#      its item registers at once and a left click draws the menu and ends a listener.
# Exits 77 (skipped) where sway or waybar is missing or headless sway cannot start.
#   wayland-tray.sh TRAY_PROGRAM TEST_LISTENER [SCREENSHOT_DIR]
tray=${1:?usage: wayland-tray.sh TRAY_PROGRAM TEST_LISTENER TEST_POINTER [SCREENSHOT_DIR]}
listener=${2:?usage: wayland-tray.sh TRAY_PROGRAM TEST_LISTENER TEST_POINTER [SCREENSHOT_DIR]}
pointer=${3?usage: wayland-tray.sh TRAY_PROGRAM TEST_LISTENER TEST_POINTER [SCREENSHOT_DIR]}
shots=${4:-}
source "$(dirname "$0")/session.sh"

[ -n "$pointer" ] || skip "test_pointer was not built: the Wayland client library is missing (scripts/install-deps.sh installs libwayland-dev)"
for tool in sway waybar swaymsg; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh installs it)"
done
for tool in dbus-daemon dbus-send dbus-monitor gdbus setsid grim convert python3 "$dumper"; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh)"
done

# Everything of the session runs as this user: a command prefix, so that a process started
# in the background is the program itself (setpriv executes it), and ending it ends that.
run_as=()
user_note="as $(id -un)"
if [ "$(id -u)" -eq 0 ]; then
    command -v setpriv >/dev/null || skip "setpriv is missing: sway cannot run as root"
    run_as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    chown -R 65534:65534 "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
    user_note="as the user nobody"
fi
as_user() { "${run_as[@]}" "$@"; }
# The programs, where that user can surely run them.
mkdir -p "$work/bin"
cp "$tray" "$listener" "$pointer" "$work/bin/"
chmod 755 "$work/bin" "$work/bin/"*
tray=$work/bin/$(basename "$tray")
listener=$work/bin/$(basename "$listener")
pointer=$work/bin/$(basename "$pointer")

# The session bus, as the user.
# In groups of their own (setsid), so that what they start (waybar, services the bus starts)
# ends with them.
"${run_as[@]}" setsid dbus-daemon --session --nofork --print-address=3 3>"$work/bus" >"$work/dbus.log" 2>&1 &
groups+=($!)
wait_for 300 test -s "$work/bus" || fail "the session bus did not start"
export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")

# A bar with the tray alone, in the private configuration folder, started by the test itself
# (after the program, as at a login).
mkdir -p "$XDG_CONFIG_HOME/waybar"
cat >"$XDG_CONFIG_HOME/waybar/config" <<'JSON'
{ "layer": "top", "position": "top", "height": 30, "modules-right": ["tray"],
  "tray": { "icon-size": 22, "spacing": 8 } }
JSON
cat >"$work/sway.conf" <<CONF
output HEADLESS-1 resolution 1024x640 position 0 0
CONF
chmod 644 "$XDG_CONFIG_HOME/waybar/config" "$work/sway.conf"
WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman NO_AT_BRIDGE=1 GTK_A11Y=none \
    "${run_as[@]}" setsid sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
groups+=($!)
wait_for 300 bash -c "ls '$XDG_RUNTIME_DIR'/wayland-* >/dev/null 2>&1" ||
    skip "headless sway did not start $user_note: $(tail -n 3 "$work/sway.log")"
export WAYLAND_DISPLAY=$(basename "$(ls "$XDG_RUNTIME_DIR"/wayland-* | grep -v lock | head -n 1)")
wait_for 100 bash -c "ls '$XDG_RUNTIME_DIR'/sway-ipc.*.sock >/dev/null 2>&1" || fail "sway opened no IPC socket"
export SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock | head -n 1)
echo "headless sway $user_note on $WAYLAND_DISPLAY"
# No accessibility bus: nothing here reads it, and it would outlive the session.
start_waybar() {
    NO_AT_BRIDGE=1 GTK_A11Y=none "${run_as[@]}" setsid waybar >"$work/waybar.log" 2>&1 &
    waybar=$!
    groups+=("$waybar")
    wait_for 600 watcher_present || fail "waybar did not start its StatusNotifierWatcher: $(tail -n 5 "$work/waybar.log")"
}

start_listeners() {
    local port
    for _ in $(seq "$1"); do
        port=$(free_port)
        "${run_as[@]}" "$listener" 127.0.0.1 "$port" >"$work/listener-$port.log" 2>&1 &
        pids+=($!)
        ports+=("$port")
        listener_pids+=($!)
    done
    for port in "${ports[@]}"; do
        wait_for 100 bash -c "(exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null" || fail "no listener on port $port"
    done
}
start_listeners 2
write_settings
chown -R 65534:65534 "$XDG_CONFIG_HOME" 2>/dev/null || true

screenshot() {
    [ -n "$shots" ] && command -v grim >/dev/null || return 0
    mkdir -p "$shots"
    as_user grim "$XDG_RUNTIME_DIR/$1.png" && cp "$XDG_RUNTIME_DIR/$1.png" "$shots/$1.png" && echo "  screenshot: $shots/$1.png"
}
# The windows of the program's in sway's tree (the app id is the desktop file's name).
own_windows() { swaymsg -t get_tree 2>/dev/null | grep -c '"app_id": "dev.tarnwick.TarnwickPlus"'; }

echo "1. the program first, waybar 3 s later: the item registers with the late watcher"
QT_QPA_PLATFORM=wayland "${run_as[@]}" "$tray" --background >"$work/tray.log" 2>&1 &
pids+=($!)
program=$!
sleep 3
kill -0 "$program" 2>/dev/null || fail "the tray program exited"
start_waybar
item=$(wait_for_item "$program") || fail "the tray program's item was not registered with waybar's watcher"
menu_name=${item%%/*}
echo "  item $item"
wait_for 300 menu_lists "$menu_name" 2 || fail "the menu does not list both listeners"
sleep 1
[ "$(own_windows)" -eq 0 ] || fail "a window of the program's shows at a start with --background"
echo "  no window of the program's"
screenshot wayland-bar

echo "2. a host that asks the program for the menu (ContextMenu, as sway's own bar does)"
as_user gdbus call --session --dest "$menu_name" --object-path /StatusNotifierItem \
    --method org.kde.StatusNotifierItem.ContextMenu 1010 15 >/dev/null || fail "gdbus could not call ContextMenu"
settings_shown() { swaymsg -t get_tree | grep -q '"name": "Tarnwick+ Settings"'; }
wait_for 300 settings_shown || fail "ContextMenu on Wayland opened no settings window"
sleep 1
[ "$(own_windows)" -eq 1 ] || fail "ContextMenu opened $(own_windows) windows of the program's"
echo "  the settings window opened, and no other window"
screenshot wayland-context-menu

echo "3. left and right click on the icon: waybar draws the menu; a row ends its listener"
# Headless sway has no pointer of its own; the test's virtual pointer gives it one.
mkfifo -m 644 "$work/pointer.in"
"${run_as[@]}" "$pointer" 1024 640 <"$work/pointer.in" >"$work/pointer.log" 2>&1 &
pids+=($!)
exec 7>"$work/pointer.in"
wait_for 100 grep -q ready "$work/pointer.log" || fail "the virtual pointer did not start: $(cat "$work/pointer.log")"
# The settings window goes (the program keeps running), so that the menu is alone below the bar.
swaymsg -q '[app_id="dev.tarnwick.TarnwickPlus"] kill'
wait_for 100 count_is -eq 0 own_windows || fail "the settings window did not close"
"${run_as[@]}" dbus-monitor --session "interface='com.canonical.dbusmenu'" >"$work/monitor.log" 2>&1 &
pids+=($!)
sleep 1
# The enabled rows of the menu as drawn, found on a screenshot: Refresh, the project, the
# listeners, Kill All Processes, Settings, Quit Tarnwick+. Read again until the menu has
# been drawn whole with $1 of them.
menu_rows() {
    as_user grim -t ppm "$XDG_RUNTIME_DIR/menu.ppm" || return 1
    convert "$XDG_RUNTIME_DIR/menu.ppm" -colorspace Gray pgm:- |
        python3 "$(dirname "$0")/menu-rows.py" 31 >"$work/rows.txt" 2>/dev/null
    [ "$(wc -l <"$work/rows.txt")" -eq "$1" ]
}
# A click with button $1 on the icon, then a click on the first process row of the menu
# waybar draws, which lists $2 processes.
choose_first_process() {
    local asked first pid x y
    # Clicked again while waybar has not asked: its icon may not be drawn yet (a new item).
    asked=$(grep -c 'member=AboutToShow' "$work/monitor.log")
    for _ in 1 2 3 4 5; do
        echo "move 1003 15" >&7
        echo "press $1" >&7
        wait_for 30 count_is -gt "$asked" grep -c 'member=AboutToShow' "$work/monitor.log" && break
    done
    count_is -gt "$asked" grep -c 'member=AboutToShow' "$work/monitor.log" ||
        fail "waybar never asked for the menu's current rows on a $1 click"
    wait_for 100 menu_rows $((5 + $2)) ||
        fail "waybar's menu shows $(wc -l <"$work/rows.txt") enabled rows, not $((5 + $2))"
    screenshot "wayland-waybar-menu-$1"
    [ "$(own_windows)" -eq 0 ] || fail "the $1 click opened a window of the program's"
    echo "  $1 click: waybar drew the menu with the current rows ($2 listed)"
    first=$(dump_menu "$menu_name" | grep -m 1 "(PID: ")
    pid=$(sed 's/.*(PID: \([0-9]*\),.*/\1/' <<<"$first")
    read -r x y < <(sed -n 3p "$work/rows.txt")
    echo "move $x $y" >&7
    sleep 0.5
    echo "press left" >&7
    wait_for 300 bash -c "! kill -0 $pid 2>/dev/null" || fail "choosing \"$first\" in waybar's menu did not end it"
    echo "  chose \"$first\" in waybar's menu: it ended"
}
choose_first_process left 2
wait_for 300 menu_lists "$menu_name" 1 || fail "the menu still lists the ended listener"
choose_first_process right 1

echo "4. waybar restarts: the item registers with the new watcher"
kill -- "-$waybar"
wait_for 100 bash -c "! kill -0 $waybar 2>/dev/null" || fail "waybar did not end"
watcher_gone() { ! watcher_present; }
wait_for 100 watcher_gone || fail "the watcher stayed after waybar ended"
start_waybar
wait_for_item "$program" >/dev/null || fail "the item was not registered again with the restarted watcher"
echo "  registered again"

echo "5. a second start hands over to the running program, which shows its settings window"
QT_QPA_PLATFORM=wayland "${run_as[@]}" "$tray" >"$work/tray-second.log" 2>&1 || fail "the second start failed"
wait_for 300 settings_shown || fail "the second start showed no settings window"
kill -0 "$program" 2>/dev/null || fail "the first program ended"
echo "  the running program showed its settings window"

echo "6. Quit from the menu on the bus; the program starts again while waybar runs"
quit=$(dump_menu "$menu_name" --ids | grep "Quit Tarnwick+" | cut -f1)
as_user gdbus call --session --dest "$menu_name" --object-path /MenuBar --method com.canonical.dbusmenu.Event \
    "$quit" clicked '<"">' 0 >/dev/null || fail "gdbus could not click Quit"
wait_for 300 bash -c "! kill -0 $program 2>/dev/null" || fail "the program still runs after Quit"
"${run_as[@]}" "$listener" 127.0.0.1 "${ports[0]}" >"$work/listener-again.log" 2>&1 &
pids+=($!)
wait_for 100 grep -q ready "$work/listener-again.log" || fail "no listener on port ${ports[0]} again"
QT_QPA_PLATFORM=wayland "${run_as[@]}" "$tray" --background >"$work/tray-again.log" 2>&1 &
pids+=($!)
program=$!
item=$(wait_for_item "$program") || fail "the item was not registered with the running watcher"
menu_name=${item%%/*}
wait_for 300 menu_lists "$menu_name" 1 || fail "the menu does not list the new listener"
choose_first_process left 1
exec 7>&-
echo "ok"
