#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whether the tray program shows a fresh result every 5 s cycle when it watches many port
# ranges (10 ranges of 100 ports by default), and how many lsof runs it takes meanwhile.
# Runs the tray program offscreen for a minute with debug records on standard error and
# counts its published cycles.      scripts/bench-cycles.sh [seconds] [ranges]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
count=${2:-10}
tray=$(realpath "${BUILD_DIR:-build}/src/tarnwick-tray")

. scripts/lib/scratch.sh
private_session
export QT_QPA_PLATFORM=offscreen
ranges=""
for i in $(seq 0 $((count - 1))); do
  lower=$((20000 + i * 1000))
  ranges+="${ranges:+,}{\"lowerBound\":$lower,\"upperBound\":$((lower + 99))}"
done
printf '[General]\nlogLevel=debug\nmonitoredPortRanges=@ByteArray([%s])\n' "$ranges" \
  >"$XDG_CONFIG_HOME/tarnwick/tarnwick.conf"

"$tray" --background 2>"$work/log" >/dev/null &
pids+=($!)
sleep "$seconds"
published=$(grep -c "cycle published" "$work/log" || true)
ran=$(grep -c "cycle published.*lsof ran" "$work/log" || true)
longest=$(grep -o "after [0-9]* ms" "$work/log" | awk '{ if ($2 > m) m = $2 } END { print m + 0 }')
echo "$count ranges of 100 ports, $seconds s: $published cycles published (a cycle every 5 s gives" \
  "$((seconds / 5 + 1))), $ran of them ran lsof, the longest took $longest ms"
