#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The menu the tray program exports on the session bus (com.canonical.dbusmenu), read and
# clicked by clients written outside this project: dbusmenu-dumper reads the layout, gdbus
# sends the clicks. On a private X display and session bus, with two real listeners on free
# loopback ports and settings that watch exactly those ports (and one project):
#   1. the dumped layout is the QMenu's, row by row, with the listeners' current rows;
#   2. "clicked" on a listener's row ends that listener, and the layout follows;
#   3. the id of that row, clicked again, does nothing (the program and the other listener
#      stay);
#   4. "clicked" on "Quit Tarnwick+" ends the program.
# Exits 77 (skipped) only when Xvfb cannot start here.
#   menu-on-bus.sh TRAY_PROGRAM TEST_LISTENER
tray=${1:?usage: menu-on-bus.sh TRAY_PROGRAM TEST_LISTENER}
listener=${2:?usage: menu-on-bus.sh TRAY_PROGRAM TEST_LISTENER}
source "$(dirname "$0")/session.sh"

start_x_session 2 gdbus

start tray "$tray" --background
program=$started
name=$(wait_for 150 bus_name_of "$program") || fail "the tray program did not connect to the session bus"
# The item's connection is its own; the menu lives beside the item.
for _ in $(seq 150); do
    menu_name=""
    for candidate in $(bus_call --dest=org.freedesktop.DBus / org.freedesktop.DBus.ListNames | tr -d '[]' |
        tr ' ' '\n' | grep '^:'); do
        [ "$(pid_of_name "$candidate")" = "$program" ] || continue
        property "$candidate" /StatusNotifierItem org.kde.StatusNotifierItem Menu >/dev/null 2>&1 &&
            menu_name=$candidate
    done
    [ -n "$menu_name" ] && break
    sleep 0.2
done
[ -n "$menu_name" ] || fail "the tray program exports no StatusNotifierItem"
echo "  item on $menu_name: Menu $(property "$menu_name" /StatusNotifierItem org.kde.StatusNotifierItem Menu)," \
    "ItemIsMenu $(property "$menu_name" /StatusNotifierItem org.kde.StatusNotifierItem ItemIsMenu)"

row_of() { echo "\\(PID: $1, Port: $2\\)"; }
wait_for 300 menu_lists "$menu_name" 2 || fail "the exported menu never listed both listeners: $(dump_menu "$menu_name")"

echo "1. the layout dumped by dbusmenu-dumper is the QMenu's"
dump_menu "$menu_name" >"$work/dumped.txt"
rows=$(grep -n "(PID: " "$work/dumped.txt")
# The QMenu's rows for these processes and this project (as the menu tests describe them).
{
    printf '%s\n' "Refresh [Ctrl+R]" "---" "Projects (disabled)" "site >" "  ○ Stopped (disabled)" "  ---" \
        "  Start Server (npm)" "---" "---" "Tarnwick+ - 2 process(es) (disabled)" "---"
    grep "(PID: " "$work/dumped.txt"
    printf '%s\n' "---" "Kill All Processes" "---" "Settings [Ctrl+,]" "Quit Tarnwick+ [Ctrl+Q]"
} >"$work/expected.txt"
# dbusmenu-dumper prints in the C locale, where every other character becomes "?"; gdbus
# shows that the label itself is the QMenu's.
sed -i 's/○/?/' "$work/expected.txt"
diff -u "$work/expected.txt" "$work/dumped.txt" || fail "the exported menu differs from the QMenu's rows"
LC_ALL=C.UTF-8 gdbus call --session --dest "$menu_name" --object-path /MenuBar \
    --method com.canonical.dbusmenu.GetLayout -- 0 -1 '[]' | grep -q "'○ Stopped'" ||
    fail "the project's state is not labelled \"○ Stopped\""
for i in 0 1; do
    grep -q "$(row_of "${listener_pids[i]}" "${ports[i]}")" "$work/dumped.txt" ||
        fail "listener ${listener_pids[i]} on port ${ports[i]} is not in the menu: $rows"
done
echo "  $(wc -l <"$work/dumped.txt") rows, the two listeners among them"

echo "2. \"clicked\" on a listener's row ends that listener"
id=$(dump_menu "$menu_name" --ids | grep "$(row_of "${listener_pids[0]}" "${ports[0]}")" | cut -f1)
[ -n "$id" ] || fail "no id for the first listener's row"
click() {
    gdbus call --session --dest "$menu_name" --object-path /MenuBar --method com.canonical.dbusmenu.Event \
        "$1" clicked '<"">' 0 >/dev/null || fail "gdbus could not send the click on item $1"
}
click "$id"
wait_for 300 bash -c "! kill -0 ${listener_pids[0]} 2>/dev/null" || fail "the listener on port ${ports[0]} still runs"
kill -0 "${listener_pids[1]}" 2>/dev/null || fail "the other listener ended too"
wait_for 300 menu_lists "$menu_name" 1 || fail "the exported menu still lists the ended listener: $(dump_menu "$menu_name")"
echo "  listener ${listener_pids[0]} ended; the menu lists one process"

echo "3. the same id again, from the older layout: nothing"
click "$id"
sleep 2
kill -0 "$program" 2>/dev/null || fail "the program ended on a click on a row that is gone"
kill -0 "${listener_pids[1]}" 2>/dev/null || fail "a click on a row that is gone ended another listener"
echo "  nothing ended"

echo "4. \"clicked\" on Quit ends the program"
quit=$(dump_menu "$menu_name" --ids | grep "Quit Tarnwick+" | cut -f1)
click "$quit"
wait_for 300 bash -c "! kill -0 $program 2>/dev/null" || fail "the program still runs after Quit"
wait "$program"
status=$?
[ "$status" -eq 0 ] || fail "the program exited with status $status after Quit"
echo "ok"
