# SPDX-License-Identifier: MIT
# Sourced by the desktop tests: a private desktop session for the tray program (or the
# settings window). Everything is private (home, settings, runtime folder, X display, session
# bus), every process it starts is ended on exit, in reverse order, and the scratch folder
# removed.
#   skip/fail          end the test (77: skipped) with the logs of the session on failure
#   start NAME CMD...  a background process, its output in $work/NAME.log
#   start_xvfb [SCREEN] a private X server (1024x640x24 unless given) on a display it picks
#                      itself; exports DISPLAY
#   start_bus          a private session bus; exports DBUS_SESSION_BUS_ADDRESS
#   start_listeners N  N real listeners on free loopback ports ($ports, $listener_pids)
#   write_settings     a settings file watching exactly those ports, with one project
#   start_x_session N TOOL...  all of the four above for the tray program on X, once the
#                      tools it names and the bus tests' own are found
#   item_of PID        the StatusNotifierItem ("busname/path") registered by process PID
#   bus_name_of PID    the unique bus name of process PID
set -uo pipefail

skip() {
    echo "SKIPPED: $*" >&2
    exit 77
}
fail() {
    echo "FAILED: $*" >&2
    for log in "$work"/*.log; do
        [ -s "$log" ] || continue
        echo "--- $(basename "$log")" >&2
        tail -n 20 "$log" >&2
    done
    exit 1
}

work=$(mktemp -d)
chmod 755 "$work"
pids=()
# Process groups of the test's own (a compositor and what it starts), ended as a whole.
groups=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
    for group in "${groups[@]}"; do kill -- "-$group" 2>/dev/null; done
    wait 2>/dev/null
    for group in "${groups[@]}"; do kill -KILL -- "-$group" 2>/dev/null; done
    # Processes that are not children of this shell (a bar its compositor started) are
    # waited for too: the test leaves nothing running.
    for pid in "${pids[@]}"; do
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

# Started in the background and ended on exit: start NAME COMMAND...; the pid is in $started.
start() {
    local name=$1
    shift
    "$@" >"$work/$name.log" 2>&1 &
    started=$!
    pids+=("$started")
}

# Ends process $1 (one this test started) and waits until it is gone.
stop() {
    kill "$1" 2>/dev/null
    for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
    kill -KILL "$1" 2>/dev/null
}

# Waits up to $1 tenths of a second for the command after it to succeed; the command runs
# anew each time (a function, not an expanded "$(...)").
wait_for() {
    local tenths=$1
    shift
    for _ in $(seq "$tenths"); do "$@" && return 0; sleep 0.1; done
    "$@"
}

export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY SESSION_MANAGER DISPLAY DBUS_SESSION_BUS_ADDRESS
# In the sanitized build: what the libraries of a whole desktop leave at exit is no finding of
# these tests (the unit tests look for leaks); an exit status is read here as the program's.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

start_xvfb() {
    local screen=${1:-1024x640x24}
    command -v Xvfb >/dev/null || skip "Xvfb is not installed (scripts/install-deps.sh installs it)"
    # Xvfb picks a free display itself and writes its number to fd 3. -noreset: an X server
    # resets when its last client leaves, and the tray program's display check, the first
    # client here, leaves just before Qt connects; a connection during the reset is refused.
    Xvfb -displayfd 3 -noreset -screen 0 "$screen" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    wait_for 300 test -s "$work/display" || skip "Xvfb did not start: $(tail -n 3 "$work/xvfb.log")"
    export DISPLAY=":$(head -n 1 "$work/display")"
}

start_bus() {
    dbus-daemon --session --nofork --print-address=3 3>"$work/bus" >"$work/dbus.log" 2>&1 &
    pids+=($!)
    wait_for 300 test -s "$work/bus" || fail "the session bus did not start"
    export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
}

free_port() {
    local port
    while :; do
        port=$((20000 + RANDOM % 20000))
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
    done
}

ports=()
listener_pids=()
start_listeners() {
    local port
    for _ in $(seq "$1"); do
        port=$(free_port)
        start "listener-$port" "$listener" 127.0.0.1 "$port"
        ports+=("$port")
        listener_pids+=("$started")
    done
    for port in "${ports[@]}"; do
        wait_for 100 bash -c "(exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null" || fail "no listener on port $port"
    done
}

# Watches the test's own ports only (one range each), and one stopped project "site".
write_settings() {
    local ranges="" port
    for port in "${ports[@]}"; do
        ranges+="${ranges:+,}{\\\"lowerBound\\\":$port,\\\"upperBound\\\":$port}"
    done
    mkdir -p "$XDG_CONFIG_HOME/tarnwick" "$work/site"
    cat >"$XDG_CONFIG_HOME/tarnwick/tarnwick.conf" <<CONF
[General]
monitoredPortRanges="@ByteArray([$ranges])"
projects="@ByteArray([{\\"name\\":\\"site\\",\\"path\\":\\"$work/site\\",\\"packageManager\\":\\"npm\\",\\"isRunning\\":false}])"
CONF
}

# The tray program's session on X: the tools named and those every such test uses (one
# missing fails the test), a private X server and session bus, N listeners and the settings
# that watch them, and Qt on X.
start_x_session() {
    local count=$1 tool
    shift
    for tool in dbus-daemon dbus-send python3 "$dumper" "$@"; do
        command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh)"
    done
    start_xvfb
    start_bus
    start_listeners "$count"
    write_settings
    export QT_QPA_PLATFORM=xcb
}

# Runs a client of the session (a test may run the whole session as another user).
as_user() { "$@"; }
bus_call() { as_user dbus-send --session --print-reply=literal "$@" 2>/dev/null; }
# A property's value as text, without dbus-send's "variant" label.
property() {
    bus_call --dest="$1" "$2" org.freedesktop.DBus.Properties.Get "string:$3" "string:$4" |
        sed '1s/^ *variant *//; 1s/^boolean //'
}
watcher_present() {
    bus_call --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher |
        grep -q true
}
pid_of_name() {
    bus_call --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetConnectionUnixProcessID "string:$1" |
        awk '{print $2}'
}
bus_name_of() {
    local name
    for name in $(bus_call --dest=org.freedesktop.DBus / org.freedesktop.DBus.ListNames | tr -d '[]' | tr ' ' '\n' |
        grep '^:'); do
        [ "$(pid_of_name "$name")" = "$1" ] && { echo "$name"; return 0; }
    done
    return 1
}
item_of() {
    local item
    for item in $(property org.kde.StatusNotifierWatcher /StatusNotifierWatcher org.kde.StatusNotifierWatcher \
        RegisteredStatusNotifierItems | tr ' ' '\n' | grep '/'); do
        [ "$(pid_of_name "${item%%/*}")" = "$1" ] && { echo "$item"; return 0; }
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

# The exported menu of bus name $1 as dbusmenu-dumper (a client from outside this project)
# reads it, one row per line as the menu tests describe a QMenu: "Refresh [Ctrl+R]", "---",
# "Projects (disabled)", "site >", "  ○ Stopped (disabled)".
dumper=/usr/libexec/dbusmenu-dumper
dump_menu() {
    local name=$1
    shift
    LC_ALL=C.UTF-8 as_user timeout 20 "$dumper" --dbus-name="$name" --dbus-object=/MenuBar 2>"$work/dumper.log" | python3 "$(dirname "${BASH_SOURCE[0]}")/dumped-menu.py" "$@"
}
# Whether the menu of bus name $1 lists exactly $2 processes (the test's own: only their
# ports are watched).
menu_lists() { test "$(dump_menu "$1" | grep -c "(PID: ")" -eq "$2"; }
# Whether the output of the command after $1 $2 is a number $1 ("-eq", "-gt") $2.
count_is() {
    local op=$1 n=$2
    shift 2
    test "$("$@")" "$op" "$n"
}
