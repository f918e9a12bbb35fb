#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How long `tarnwick kill PORT` takes to return after the listener it ends has exited, for
# a listener that obeys TERM. Each run starts its own listener on a free port and watches
# that port alone, in a private settings folder. Prints the median over the runs.
#   scripts/bench-kill.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}
build=${BUILD_DIR:-build}
tarnwick=$(realpath "$build/src/tarnwick")
listener=$(realpath "$build/tests/test_listener")

. scripts/lib/scratch.sh
private_settings

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

delays=()
for _ in $(seq "$runs"); do
  port=$(free_port)
  printf '[General]\nmonitoredPortRanges="@ByteArray([{\\"lowerBound\\":%s,\\"upperBound\\":%s}])"\n' "$port" "$port" \
    >"$XDG_CONFIG_HOME/tarnwick/tarnwick.conf"
  "$listener" 127.0.0.1 "$port" >/dev/null &
  target=$!
  until (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do sleep 0.01; done
  "$tarnwick" kill "$port" >/dev/null &
  killer=$!
  wait "$target" || true
  ended=$(now_us)
  wait "$killer"
  returned=$(now_us)
  delays+=($((returned - ended)))
done
middle=$(median "${delays[@]}")
echo "tarnwick kill returned a median of $((middle / 1000)) ms after the listener ended ($runs runs)"
