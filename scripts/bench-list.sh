#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times `tarnwick list` against the bare commands it stands for, in alternating runs, and
# prints medians and their ratio:
#   default settings (ports 3000 to 9999): against lsof, then docker ps, one after another;
#   three ranges of 100 ports: against one lsof given the same three ranges.
#   scripts/bench-list.sh [runs] [open files]
# With open files (say 20000), a helper process holds that many open meanwhile, as on a
# busy desktop: lsof has to look at every one of them, the program's own work stays the same.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-30}
open_files=${2:-0}
tarnwick=$(realpath "${BUILD_DIR:-build}/src/tarnwick")

. scripts/lib/scratch.sh
private_settings
hold_open_files "$open_files"

run_us() {
  local start
  start=$(now_us)
  bash -c "$1" >/dev/null 2>&1 || true
  echo $(($(now_us) - start))
}
compare() { # name, settings file text, ours, theirs
  printf '%s' "$2" >"$XDG_CONFIG_HOME/tarnwick/tarnwick.conf"
  local ours=() theirs=()
  for _ in 1 2 3; do run_us "$3" >/dev/null; run_us "$4" >/dev/null; done
  for _ in $(seq "$runs"); do
    ours+=("$(run_us "$3")")
    theirs+=("$(run_us "$4")")
  done
  local a b
  a=$(median "${ours[@]}")
  b=$(median "${theirs[@]}")
  echo "$1: tarnwick list $((a / 1000)).$(((a % 1000) / 100)) ms, bare $((b / 1000)).$(((b % 1000) / 100)) ms," \
    "ratio $(awk "BEGIN { printf \"%.2f\", $a / $b }")"
}

echo "medians of $runs alternating runs, $open_files extra open files:"
compare "default settings" "" "$tarnwick list" \
  "lsof -i -P -n -sTCP:LISTEN; docker ps --format 'table {{.ID}}\t{{.Names}}\t{{.Ports}}'"
ranges='[{"lowerBound":4000,"upperBound":4099},{"lowerBound":5000,"upperBound":5099},{"lowerBound":6000,"upperBound":6099}]'
compare "3 ranges of 100 ports" "[General]
monitoredPortRanges=@ByteArray($ranges)
" "$tarnwick list" "lsof -i :4000-4099 -i :5000-5099 -i :6000-6099 -P -n -sTCP:LISTEN"
