#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs, on Debian 12, the packages Tarnwick+ needs. Only missing packages are
# installed; a machine that has them all is left alone.
#   scripts/install-deps.sh                  build, run, test and package
#   scripts/install-deps.sh --program        build and run the two programs only
#   scripts/install-deps.sh --package        the same, and build the Debian package
#   scripts/install-deps.sh --desktop-tools  the same as without an option (the screenshot
#                                            tools are among the test tools now)
set -euo pipefail

# Building and running the programs.
packages=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 breeze-icon-theme
  libsystemd-dev libxcb1-dev
  # The Docker engine's API over its unix socket.
  libcurl4-openssl-dev
  lsof procps
)
mode=${1:-}
if [ "$mode" = "--package" ]; then
  # cpack's Debian generator runs file and dpkg-shlibdeps on what it packages.
  packages+=(dpkg-dev file)
elif [ "$mode" != "--program" ]; then
  packages+=(
    # Tests and benchmarks, the format and clang-tidy checks, and a font for the offscreen
    # widget tests.
    googletest libgtest-dev libgmock-dev libbenchmark-dev clang-format clang-tidy fonts-dejavu-core jq
    # The desktop tests: a headless X server, a private session bus and a panel with a
    # StatusNotifierItem tray; a journald of their own.
    xvfb xauth x11-utils xdotool dbus dbus-x11 xfce4-panel systemd
    # The status item on other hosts: an XEmbed tray (tint2); a Wayland session (headless
    # sway with waybar's tray, Qt's Wayland platform); dbusmenu-dumper, a client of the
    # exported menu; gdbus (libglib2.0-bin) to click on the bus; screenshots of both; the
    # Wayland client library for the tests' virtual pointer.
    tint2 sway waybar qt6-wayland libdbusmenu-tools libglib2.0-bin imagemagick grim xwayland python3
    libwayland-dev
    # Debian's own checker of the package (scripts/check-deb.sh).
    lintian
    # The settings window walked as a screen reader does: the accessibility bus and pyatspi.
    at-spi2-core python3-pyatspi
    # The install and package checks (cpack runs file on what it packages; zsh checks the
    # completion's syntax).
    desktop-file-utils appstream groff-base dpkg-dev file zsh
    # A listener in a network namespace of its own needs its loopback brought up (ip), and
    # the tests of other users and namespaces run through setpriv and unshare.
    iproute2 util-linux
    # Real container engines, each started by the tests in a network namespace of its own
    # (unshare, nsenter, ip), with an image imported from busybox-static; podman also
    # rootless, as the user nobody, with slirp4netns for its network.
    docker.io podman busybox-static slirp4netns
  )
  # The project tests start real development servers through npm.
  if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    packages+=(nodejs npm)
  fi
fi
if [ "$mode" = "--desktop-tools" ]; then
  # For scripts/screenshots.sh and scripts/settings-screenshots.sh: a window manager.
  packages+=(openbox)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  # docker.io's and podman's install scripts would start their services on this machine,
  # outside any namespace of ours: a policy that forbids every service start keeps them
  # stopped (where the machine has no policy of its own), and goes again afterwards.
  policy=/usr/sbin/policy-rc.d
  own_policy=""
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
    $sudo chmod 755 "$policy"
    own_policy=1
    trap '[ -n "$own_policy" ] && $sudo rm -f "$policy"' EXIT
  fi
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  if [ -n "$own_policy" ]; then
    $sudo rm -f "$policy"
    own_policy=""
  fi
fi
