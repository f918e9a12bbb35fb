#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What containers cost, on a real Docker engine started for the purpose in a network
# namespace of its own (tests/support/docker-netns.sh; root), with three containers that
# publish ports in the default range:
#   scripts/bench-engine.sh idle [seconds] [rounds] [open files]
#       CPU per window of the idle tray program's whole tree plus dockerd's, against a shell
#       that runs one lsof and one docker ps every 5 s plus dockerd's, alternating; the
#       median ratio. Both run inside the engine's namespace. The shares of the tray, of
#       dockerd and of its containerd (which works on its own timers whatever asks) are shown.
#   scripts/bench-engine.sh noengine [seconds] [rounds]
#       the same with no engine anywhere (the default socket absent)
#   scripts/bench-engine.sh list [runs]
#       `tarnwick list` against one bare lsof, alternating, inside the namespace; medians
#   scripts/bench-engine.sh latency [rounds]
#       a container's start to the monitor's list (bench/tools/engine_latency)
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-idle}
build=${BUILD_DIR:-build}
tray=$(realpath "$build/src/tarnwick-tray")
tarnwick=$(realpath "$build/src/tarnwick")

. scripts/lib/xvfb.sh
engine_dir="$work/engine"
stop_engine() { tests/support/docker-netns.sh stop "$engine_dir" >/dev/null 2>&1 || true; }
trap 'stop_engine; cleanup' EXIT

private_session
unset DOCKER_HOST DOCKER_CONTEXT
ticks=$(getconf CLK_TCK)
ps_format='table {{.ID}}\t{{.Names}}\t{{.Ports}}'
# CPU seconds of a process and of the children it has waited for; of a process alone.
tree_cpu() { awk -v t="$ticks" '{ sub(/.*\) /, ""); print ($12 + $13 + $14 + $15) / t }' "/proc/$1/stat"; }
own_cpu() { [ -n "$1" ] && awk -v t="$ticks" '{ sub(/.*\) /, ""); print ($12 + $13) / t }' "/proc/$1/stat" || echo 0; }

inside=()
engine_cpu() { echo 0; }
containerd_cpu() { echo 0; }
start_engine() {
  tests/support/docker-netns.sh start "$engine_dir"
  export DOCKER_HOST="unix://$engine_dir/docker.sock"
  local pid
  pid=$(cat "$engine_dir/docker.pid")
  inside=(nsenter "--net=/proc/$pid/ns/net")
  engine_pids=("$pid" "$(pgrep -P "$pid" -x containerd || true)")
  engine_cpu() { own_cpu "${engine_pids[0]}"; }
  containerd_cpu() { own_cpu "${engine_pids[1]}"; }
}
three_containers() {
  for n in 1 2 3; do
    docker run -d --name "web$n" -p "127.0.0.1:300$n:80" local/busybox busybox httpd -f -p 80 >/dev/null
  done
}

idle() {
  local window=${1:-60} rounds=${2:-3} open_files=${3:-0}
  if [ "$open_files" -gt 0 ]; then
    scripts/hold-open-files.py "$open_files" &
    pids+=($!)
    sleep 2
  fi
  start_xvfb
  "${inside[@]}" "$tray" --background >"$work/tray.log" 2>&1 &
  local tray_pid=$!
  pids+=($tray_pid)
  sleep 10 # launched, first cycles done
  local ratios=() round
  for round in $(seq "$rounds"); do
    local e0 e1 base ours t0 t1 ratio
    e0=$(engine_cpu)
    /usr/bin/time -f '%U %S' -o "$work/time" "${inside[@]}" bash -c '
      end=$((SECONDS + '"$window"'))
      while [ "$SECONDS" -lt "$end" ]; do
        lsof -i -P -n -sTCP:LISTEN >/dev/null 2>&1
        docker ps --format "'"$ps_format"'" >/dev/null 2>&1
        sleep 5
      done'
    e1=$(engine_cpu)
    base=$(awk -v e="$(awk "BEGIN { print $e1 - $e0 }")" '{ print $1 + $2 + e }' "$work/time")
    e0=$(engine_cpu)
    c0=$(containerd_cpu)
    t0=$(tree_cpu "$tray_pid")
    sleep "$window"
    t1=$(tree_cpu "$tray_pid")
    e1=$(engine_cpu)
    c1=$(containerd_cpu)
    ours=$(awk "BEGIN { print $t1 - $t0 + $e1 - $e0 }")
    ratio=$(awk "BEGIN { printf \"%.3f\", ($base > 0) ? $ours / $base : 0 }")
    ratios+=("$ratio")
    echo "round $round: tarnwick-tray + dockerd ${ours} CPU-s (tray $(awk "BEGIN { print $t1 - $t0 }")," \
      "dockerd $(awk "BEGIN { print $e1 - $e0 }"); containerd $(awk "BEGIN { print $c1 - $c0 }")), lsof + docker ps" \
      "every 5 s + dockerd ${base} CPU-s, ratio $ratio"
  done
  echo "median ratio over $rounds rounds of $window s: $(median "${ratios[@]}")"
}

case "$mode" in
idle)
  start_engine
  three_containers
  idle "${2:-60}" "${3:-3}" "${4:-0}"
  ;;
noengine)
  [ -e /var/run/docker.sock ] && { echo "an engine's socket is at /var/run/docker.sock: not a machine without one" >&2; exit 1; }
  idle "${2:-60}" "${3:-3}" 0
  ;;
list)
  runs=${2:-30}
  start_engine
  three_containers
  run_us() {
    local start
    start=$(now_us)
    "$@" >/dev/null 2>&1 || true
    echo $(($(now_us) - start))
  }
  ours=() theirs=()
  for _ in 1 2 3; do run_us "${inside[@]}" "$tarnwick" list >/dev/null; run_us "${inside[@]}" lsof -i -P -n -sTCP:LISTEN >/dev/null; done
  for _ in $(seq "$runs"); do
    ours+=("$(run_us "${inside[@]}" "$tarnwick" list)")
    theirs+=("$(run_us "${inside[@]}" lsof -i -P -n -sTCP:LISTEN)")
  done
  a=$(median "${ours[@]}")
  b=$(median "${theirs[@]}")
  "${inside[@]}" "$tarnwick" list
  echo "medians of $runs alternating runs: tarnwick list $((a / 1000)).$(((a % 1000) / 100)) ms," \
    "bare lsof $((b / 1000)).$(((b % 1000) / 100)) ms, ratio $(awk "BEGIN { printf \"%.2f\", $a / $b }")"
  ;;
latency)
  start_engine
  three_containers
  docker create --name late -p 127.0.0.1:3100:80 local/busybox busybox httpd -f -p 80 >/dev/null
  # Inside the namespace, as the tray there: the proxy's new socket makes the cycle run lsof.
  "${inside[@]}" "$build/bench/engine_latency" late "${2:-15}"
  ;;
*)
  echo "usage: $0 idle|noengine|list|latency ..." >&2
  exit 2
  ;;
esac
