#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times `tarnwick list` against the bare commands one refresh runs with default settings:
# one full lsof run and docker ps. Uses hyperfine when installed, else a plain timing loop.
#   scripts/bench-list.sh [path/to/tarnwick] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
tarnwick=$(realpath "${1:-build/src/tarnwick}")
runs=${2:-30}

# Default settings (ports 3000 to 9999, one full lsof run) from an empty private store.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_CONFIG_HOME=$home

list="$tarnwick list"
bare="lsof -i -P -n -sTCP:LISTEN; docker ps --format 'table {{.ID}}\t{{.Names}}\t{{.Ports}}'"

if command -v hyperfine >/dev/null; then
    hyperfine --warmup 3 --runs "$runs" --ignore-failure --shell=bash \
        -n "tarnwick list" "$list >/dev/null 2>&1" \
        -n "lsof + docker ps" "$bare >/dev/null 2>&1"
    exit 0
fi

time_runs() {
    local start end
    for _ in 1 2 3; do bash -c "$1" >/dev/null 2>&1 || true; done
    start=$(date +%s%N)
    for _ in $(seq "$runs"); do bash -c "$1" >/dev/null 2>&1 || true; done
    end=$(date +%s%N)
    echo $(((end - start) / runs / 1000))
}
list_us=$(time_runs "$list")
bare_us=$(time_runs "$bare")
echo "tarnwick list:    ${list_us} us per run"
echo "lsof + docker ps: ${bare_us} us per run"
echo "ratio:            $(awk "BEGIN { printf \"%.3f\", $list_us / $bare_us }")"
