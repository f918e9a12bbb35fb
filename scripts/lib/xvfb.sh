# SPDX-License-Identifier: MIT
# Sourced by the scripts that run the tray program on a private X display: what scratch.sh
# gives ($work, $pids, private_session, ...), and start_xvfb, which starts Xvfb on a free
# display, exports DISPLAY and waits until it answers; start_tint2 adds a tray host.
. "$(dirname "${BASH_SOURCE[0]}")/scratch.sh"

start_xvfb() {
  local display=99
  while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
  export DISPLAY=":$display"
  # -noreset: no reset (and refused connections) each time the last client leaves.
  Xvfb "$DISPLAY" -noreset -screen 0 1024x640x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
}

# Starts tint2 with the configuration in $work/tint2rc and waits until its panel shows
# (tint2 can take about 15 s here; it is given twice that).
start_tint2() {
  tint2 -c "$work/tint2rc" >"$work/tint2.log" 2>&1 &
  pids+=($!)
  local deadline=$((SECONDS + 30))
  until xdotool search --class tint2 >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || { echo "tint2 showed no panel within 30 s" >&2; exit 1; }
    sleep 0.2
  done
  sleep 1
}
