#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The settings window as a screen reader meets it: a private X server (Xvfb), a private
# session bus, the accessibility bus of at-spi2-core, and the window's tree walked with
# pyatspi (atspi_settings.py). Exits 77 (skipped) only where those cannot be had here.
#   atspi-settings.sh SETTINGS_WINDOW_PROGRAM WALKER
program=${1:?usage: atspi-settings.sh SETTINGS_WINDOW_PROGRAM WALKER}
walker=${2:?usage: atspi-settings.sh SETTINGS_WINDOW_PROGRAM WALKER}
source "$(dirname "$0")/session.sh"

command -v dbus-daemon >/dev/null || skip "dbus-daemon is not installed (scripts/install-deps.sh installs it)"
launcher=""
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
    [ -x "$candidate" ] && launcher=$candidate && break
done
[ -n "$launcher" ] || skip "at-spi2-core is not installed (scripts/install-deps.sh installs it)"
# The distribution's Python, which python3-pyatspi installs into, before any other on PATH.
python=""
for candidate in /usr/bin/python3 python3; do
    "$candidate" -c 'import pyatspi' 2>/dev/null && python=$candidate && break
done
[ -n "$python" ] || skip "python3-pyatspi is not installed (scripts/install-deps.sh installs it)"

# No accessibility bus of the user's either.
unset AT_SPI_BUS_ADDRESS NO_AT_BRIDGE
export QT_QPA_PLATFORM=xcb
start_xvfb 1024x768x24
start_bus

# The accessibility bus, with accessibility switched on for every program on this session.
start at-spi-bus "$launcher" --launch-immediately
for _ in $(seq 100); do
    dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:org.a11y.Bus 2>/dev/null | grep -q true && break
    sleep 0.1
done
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 ||
    fail "the accessibility bus did not start"
dbus-send --session --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null 2>&1

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 start program "$program"

timeout 180 "$python" "$walker" || fail "the walk over the accessibility bus failed"
echo "the settings window reads right over AT-SPI"
