#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A real container engine for tests and benchmarks, in a network and mount namespace of its
# own, never on the machine's own network:
#   docker-netns.sh start DIR [podman]
#       starts dockerd (or podman's Docker-compatible service) with every folder under DIR,
#       its socket DIR/docker.sock and its pid in DIR/docker.pid, and waits until it answers;
#       imports local/busybox from busybox-static
#   docker-netns.sh stop DIR
#       removes the containers and stops the engine started for DIR
# Ports published on 127.0.0.1 are reached with nsenter --net=/proc/$(cat DIR/docker.pid)/ns/net.
# Exits 77 where no engine can be started here (no dockerd, no unshare, not root).
set -uo pipefail

command=${1:-}
dir=${2:-}
kind=${3:-docker}
[ -n "$dir" ] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }

docker_in() { docker --host "unix://$dir/docker.sock" "$@"; }

case "$command" in
start)
  server=dockerd
  [ "$kind" = podman ] && server=podman
  for tool in "$server" docker unshare nsenter ip busybox; do
    command -v "$tool" >/dev/null 2>&1 || { echo "no $tool here" >&2; exit 77; }
  done
  [ "$(id -u)" -eq 0 ] || { echo "a container engine needs root" >&2; exit 77; }
  mkdir -p "$dir/data" "$dir/exec" "$dir/image/bin" "$dir/tmp"
  echo '{}' >"$dir/daemon.json"
  # setsid: the engine outlives this script, in a session of its own, and is stopped by pid.
  # dockerd without iptables inside: published ports are served by its userland proxy.
  if [ "$kind" = podman ]; then
    setsid unshare --net --mount --propagation private -- sh -c '
      ip link set lo up || exit 1
      echo $$ >"$1/docker.pid"
      exec podman --root "$1/data" --runroot "$1/exec" --tmpdir "$1/tmp" \
        system service --time=0 "unix://$1/docker.sock"
    ' sh "$dir" >"$dir/dockerd.log" 2>&1 </dev/null &
  else
    setsid unshare --net --mount --propagation private -- sh -c '
      ip link set lo up || exit 1
      exec dockerd --config-file "$1/daemon.json" --host "unix://$1/docker.sock" \
        --data-root "$1/data" --exec-root "$1/exec" --pidfile "$1/docker.pid" \
        --iptables=false --ip6tables=false --ip-masq=false
    ' sh "$dir" >"$dir/dockerd.log" 2>&1 </dev/null &
  fi
  for _ in $(seq 1 600); do
    if [ -S "$dir/docker.sock" ] && docker_in version >/dev/null 2>&1; then
      cp "$(command -v busybox)" "$dir/image/bin/busybox"
      if ! docker_in image inspect local/busybox >/dev/null 2>&1; then
        tar -C "$dir/image" -c . | docker_in import - local/busybox >/dev/null || exit 1
      fi
      exit 0
    fi
    if ! kill -0 $! 2>/dev/null; then
      echo "$server did not start:" >&2
      tail -5 "$dir/dockerd.log" >&2
      exit 77
    fi
    sleep 0.1
  done
  echo "$server did not answer within 60 s" >&2
  exit 1
  ;;
stop)
  [ -f "$dir/docker.pid" ] || exit 0
  pid=$(cat "$dir/docker.pid")
  if [ -S "$dir/docker.sock" ]; then
    ids=$(docker_in ps -aq 2>/dev/null)
    [ -n "$ids" ] && docker_in rm -f $ids >/dev/null 2>&1
  fi
  # Only the engine started for this folder: its pid file names it.
  comm=$(cat /proc/"$pid"/comm 2>/dev/null || true)
  if [ -n "$pid" ] && { [ "$comm" = dockerd ] || [ "$comm" = podman ]; }; then
    kill -TERM "$pid"
    for _ in $(seq 1 300); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid"
  fi
  rm -f "$dir/docker.pid"
  ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 2
  ;;
esac
