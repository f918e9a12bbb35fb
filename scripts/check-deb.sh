#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the Debian package with lintian (no error, no warning), installs it into this
# machine with dpkg, runs the installed programs,
# validates the installed desktop entry and metadata, removes the package with dpkg -r and
# checks that nothing of it is left. For CI, which runs as root on a fresh machine:
#   scripts/check-deb.sh [build/tarnwick_<version>_<arch>.deb]
# On a machine where Tarnwick+ is already installed (as a package or by hand) it changes
# nothing and says so.
set -euo pipefail
cd "$(dirname "$0")/.."

deb=${1:-}
if [ -z "$deb" ]; then
  deb=$(ls build/tarnwick_*_"$(dpkg --print-architecture)".deb 2>/dev/null | tail -n 1 || true)
fi
[ -n "$deb" ] && [ -f "$deb" ] || { echo "check-deb: no package; build one with scripts/package-deb.sh" >&2; exit 1; }
package=$(dpkg-deb -f "$deb" Package)
version=$(dpkg-deb -f "$deb" Version)

# Debian's own checker first: it needs no root and changes nothing.
command -v lintian >/dev/null || { echo "check-deb: FAILED: lintian is not installed (scripts/install-deps.sh)" >&2; exit 1; }
echo "check-deb: lintian $deb"
lintian --fail-on error,warning "$deb" || { echo "check-deb: FAILED: lintian reports the tags above" >&2; exit 1; }

skip() {
  echo "check-deb: SKIPPED, nothing changed: $*" >&2
  exit 0
}
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo -n true 2>/dev/null || skip "installing a package needs root (or sudo without a password)"
  sudo=sudo
fi
status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null || true)
case "$status" in
"" | un*) ;;
*) skip "$package is already known to dpkg here (status '${status% }'); this check would replace or remove it" ;;
esac
# Files of the package that exist already came from somewhere else (an install by hand).
paths=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
for path in $paths; do
  if [ ! -d "$path" ] && [ -e "$path" ]; then
    skip "$path exists already; this check would overwrite it"
  fi
done
# The folders that are here before: dpkg leaves them, and those it creates must go again.
existing_dirs=$(for path in $paths; do if [ -d "$path" ]; then echo "${path%/}"; fi; done)

work=$(mktemp -d)
installed=0
cleanup() {
  if [ "$installed" -eq 1 ]; then
    echo "check-deb: removing $package after a failure" >&2
    $sudo dpkg -r "$package" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "check-deb: FAILED: $*" >&2
  exit 1
}

echo "check-deb: dpkg -i $deb"
installed=1
$sudo dpkg -i "$deb" || fail "dpkg -i"

# The installed programs, from the installed path, with settings of their own.
mkdir -p "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
run() { env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" "$@"; }
for program in /usr/bin/tarnwick /usr/bin/tarnwick-tray; do
  answer=$(run "$program" --version) || fail "$program --version"
  [ "$answer" = "tarnwick $version" ] || fail "$program --version printed '$answer'"
done
echo "check-deb: tarnwick --version: tarnwick $version"
run /usr/bin/tarnwick list --json >"$work/list.json" || fail "tarnwick list --json"
jq -e 'type == "array"' "$work/list.json" >/dev/null || fail "tarnwick list --json printed no JSON array"
echo "check-deb: tarnwick list --json: $(jq length "$work/list.json") listed"
desktop-file-validate /usr/share/applications/dev.tarnwick.TarnwickPlus.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net /usr/share/metainfo/dev.tarnwick.TarnwickPlus.metainfo.xml >/dev/null ||
  fail "appstreamcli validate --no-net"
echo "check-deb: the desktop entry and the AppStream metadata validate"

owned=$(dpkg -L "$package")
echo "check-deb: dpkg -r $package ($(echo "$owned" | wc -l) paths)"
$sudo dpkg -r "$package" || fail "dpkg -r"
installed=0

status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null || true)
case "$status" in
"" | un*) ;;
*) fail "dpkg still knows $package (status '${status% }')" ;;
esac
left=()
while IFS= read -r path; do
  [ -n "$path" ] && [ "$path" != "/." ] || continue
  if [ -d "$path" ]; then
    grep -qxF "$path" <<<"$existing_dirs" || left+=("$path/")
  elif [ -e "$path" ] || [ -L "$path" ]; then
    left+=("$path")
  fi
done <<<"$owned"
[ "${#left[@]}" -eq 0 ] || fail "left behind: ${left[*]}"
echo "check-deb: removed; nothing left behind"
