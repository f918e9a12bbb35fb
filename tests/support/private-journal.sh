#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command against a systemd-journald of its own and prints the warning-or-worse
# records it stored, as JSON lines. Meant to run in a private mount namespace:
#   unshare -m --propagation private tests/support/private-journal.sh COMMAND...
# (as a normal user: unshare -Urm ...). The journald sockets and storage are tmpfs mounts
# seen by this namespace alone, so the machine's own journal is never touched.
# Exits 77 when no journald can run here.
set -u
skip() {
    echo "no private journald here: $*" >&2
    exit 77
}
journald=/lib/systemd/systemd-journald
[ -x "$journald" ] || skip "$journald is not installed"
mkdir -p /run/systemd /run/log 2>/dev/null
mount -t tmpfs tmpfs /run/systemd 2>/dev/null || skip "cannot mount a tmpfs on /run/systemd"
mount -t tmpfs tmpfs /run/log 2>/dev/null || skip "cannot mount a tmpfs on /run/log"
mkdir -p /run/systemd/journal /run/systemd/journald.conf.d
printf '[Journal]\nStorage=volatile\nReadKMSG=no\nForwardToSyslog=no\nForwardToKMsg=no\nForwardToConsole=no\nForwardToWall=no\nRateLimitBurst=0\n' \
    >/run/systemd/journald.conf.d/private.conf

"$journald" >/dev/null 2>&1 &
journald_pid=$!
trap 'kill "$journald_pid" 2>/dev/null; wait "$journald_pid" 2>/dev/null' EXIT
tries=0
until [ -S /run/systemd/journal/socket ]; do
    tries=$((tries + 1))
    [ "$tries" -le 100 ] || skip "journald did not open its socket"
    kill -0 "$journald_pid" 2>/dev/null || skip "journald exited at start"
    sleep 0.1
done

"$@" || exit $?
# Records arrive as datagrams; --sync returns once everything sent before it is stored.
journalctl --sync >/dev/null 2>&1 || sleep 1
journalctl -D /run/log/journal -p warning -o json --no-pager
