#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A real container engine for tests and benchmarks, in a network and mount namespace of its
# own, never on the machine's own network:
#   docker-netns.sh start DIR [podman|rootless-podman]
#       starts dockerd (or podman's Docker-compatible service, as root or as the user nobody:
#       rootless, its published ports held by its rootlessport forwarder) with every folder under DIR,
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
  tools=()
  [ "$kind" = podman ] && server=podman
  # Rootless: a user namespace of its own, and slirp4netns for its network.
  [ "$kind" = rootless-podman ] && server=podman && tools=(slirp4netns setpriv)
  for tool in "$server" docker unshare nsenter ip busybox "${tools[@]}"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "no $tool here" >&2; exit 77; }
  done
  [ "$(id -u)" -eq 0 ] || { echo "a container engine needs root" >&2; exit 77; }
  mkdir -p "$dir/data" "$dir/exec" "$dir/image/bin" "$dir/tmp"
  echo '{}' >"$dir/daemon.json"
  # setsid: the engine outlives this script, in a session of its own, and is stopped by pid.
  # dockerd without iptables inside: published ports are served by its userland proxy.
  if [ "$kind" = rootless-podman ]; then
    if ! unshare --user true 2>/dev/null; then
      echo "rootless podman needs user namespaces, which this machine does not allow" >&2
      exit 77
    fi
    # nobody's folders, reached through ours; its runtime folder its own alone.
    mkdir -p "$dir/home/run" "$dir/dev"
    chown -R 65534:65534 "$dir/home" "$dir/data" "$dir/exec" "$dir/tmp"
    chmod 700 "$dir/home/run"
    chmod 711 "$dir"
    ln -sf home/run/docker.sock "$dir/docker.sock" # where nobody may make it
    # slirp4netns opens /dev/net/tun as nobody; where the machine keeps it to root, a node
    # open to all is put over it in the engine's own mount namespace only.
    setsid unshare --net --mount --propagation private -- sh -c '
      ip link set lo up || exit 1
      if ! setpriv --reuid=65534 --regid=65534 --clear-groups test -w /dev/net/tun; then
        mount -t tmpfs tmpfs "$1/dev" && mknod -m 666 "$1/dev/tun" c 10 200 &&
          mount --bind "$1/dev/tun" /dev/net/tun || exit 1
      fi
      echo $$ >"$1/docker.pid"
      readlink /proc/self/ns/net >"$1/netns"
      # No session bus: podman would start one of its own, outliving it.
      exec setpriv --reuid=65534 --regid=65534 --clear-groups \
        env -i HOME="$1/home" XDG_RUNTIME_DIR="$1/home/run" PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$1/home/run/no-bus" \
        podman --root "$1/data" --runroot "$1/exec" --tmpdir "$1/tmp" --storage-driver vfs \
        --cgroup-manager cgroupfs system service --time=0 "unix://$1/home/run/docker.sock"
    ' sh "$dir" >"$dir/dockerd.log" 2>&1 </dev/null &
  elif [ "$kind" = podman ]; then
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
  # Rootless podman leaves a pause process, its network helper and forwarders behind, and its
  # service may outlive the process it was started as: every process of nobody's in the
  # engine's own network namespace, which nothing else shares, goes with it.
  namespace=$(cat "$dir/netns" 2>/dev/null || true)
  left=()
  if [ -n "$namespace" ] && [ "$namespace" != "$(readlink /proc/self/ns/net)" ]; then
    for process in /proc/[0-9]*; do
      [ "$(readlink "$process/ns/net" 2>/dev/null)" = "$namespace" ] &&
        [ "$(stat -c %u "$process" 2>/dev/null)" = 65534 ] && left+=("${process#/proc/}")
    done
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
  # Its pause process, also when the engine did not start.
  pause=$(cat "$dir/home/run/libpod/tmp/pause.pid" 2>/dev/null || true)
  [ -n "$pause" ] && [ "$(cat /proc/"$pause"/comm 2>/dev/null)" = podman ] && left+=("$pause")
  [ "${#left[@]}" -gt 0 ] && kill -KILL "${left[@]}" 2>/dev/null
  rm -f "$dir/docker.pid"
  ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 2
  ;;
esac
