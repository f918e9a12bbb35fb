#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the tray program costs while nothing changes, with default settings: the CPU time of
# its whole tree (itself and every tool it ran) per minute, against a shell that runs what
# one refresh used to run (one lsof and one docker ps) every 5 s; then its resident memory.
# The two alternate, minute by minute; the median ratio is printed.
#   scripts/bench-idle.sh [seconds per measurement] [rounds] [open files]
# With open files (say 50000), a helper process holds that many open while both run, as a
# busy development machine does; lsof has to look at every one of them.
set -euo pipefail
cd "$(dirname "$0")/.."
window=${1:-60}
rounds=${2:-3}
open_files=${3:-0}
build=${BUILD_DIR:-build}
tray=$(realpath "$build/src/tarnwick-tray")

. scripts/lib/xvfb.sh

hold_open_files "$open_files"

start_xvfb
private_session
ticks=$(getconf CLK_TCK)

# CPU seconds of a process and of the children it has waited for.
tree_cpu() { awk -v t="$ticks" '{ sub(/.*\) /, ""); print ($12 + $13 + $14 + $15) / t }' "/proc/$1/stat"; }

baseline_cpu() {
  /usr/bin/time -f '%U %S' -o "$work/time" bash -c '
    end=$((SECONDS + '"$window"'))
    while [ "$SECONDS" -lt "$end" ]; do
      lsof -i -P -n -sTCP:LISTEN >/dev/null 2>&1
      docker ps --format "table {{.ID}}\t{{.Names}}\t{{.Ports}}" >/dev/null 2>&1
      sleep 5
    done'
  awk '{ print $1 + $2 }' "$work/time"
}

"$tray" --background >"$work/tray.log" 2>&1 &
tray_pid=$!
pids+=($tray_pid)
sleep 10 # launched, first cycles done

ratios=()
for round in $(seq "$rounds"); do
  base=$(baseline_cpu)
  before=$(tree_cpu "$tray_pid")
  sleep "$window"
  after=$(tree_cpu "$tray_pid")
  ours=$(awk "BEGIN { print $after - $before }")
  ratio=$(awk "BEGIN { printf \"%.3f\", ($base > 0) ? $ours / $base : 0 }")
  ratios+=("$ratio")
  echo "round $round: tarnwick-tray ${ours} CPU-s, lsof + docker ps every 5 s ${base} CPU-s, ratio $ratio"
done
median=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
echo "median ratio over $rounds rounds of $window s: $median"
echo "resident memory after $((10 + rounds * 2 * window)) s: $(awk '/VmRSS/ { print $2 / 1024 " MB" }' /proc/$tray_pid/status)"
