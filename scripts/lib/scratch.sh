# SPDX-License-Identifier: MIT
# Sourced by the scripts that run the programs on their own: a scratch folder in $work, the
# background processes in $pids (ended, and the folder removed, on exit), settings and a
# session kept inside it, and the measures the benchmarks share.
#   private_settings  the settings folder in $work, so a run never reads or writes the user's
#   private_session   that, and the tray program's runtime folder there, off the session bus
#   hold_open_files N N files held open meanwhile by a helper (none for 0), as on a busy
#                     desktop: lsof has to look at every one of them
#   median N...       the median of the numbers given (the upper one of an even count)
#   now_us            the time in microseconds
work=$(mktemp -d)
chmod 700 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

private_settings() {
  export XDG_CONFIG_HOME="$work/config"
  mkdir -p "$XDG_CONFIG_HOME/tarnwick"
}

private_session() {
  private_settings
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  unset DBUS_SESSION_BUS_ADDRESS
}

hold_open_files() {
  [ "$1" -gt 0 ] || return 0
  scripts/hold-open-files.py "$1" &
  pids+=($!)
  sleep 2
}

median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
now_us() { echo $(($(date +%s%N) / 1000)); }
