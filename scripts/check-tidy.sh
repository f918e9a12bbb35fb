#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs clang-tidy with the checks of .clang-tidy on every source file under src/, in
# parallel, reusing the compile commands of the plain build (scripts/build.sh makes it).
# Any finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/compile_commands.json ] || { echo "no build/compile_commands.json: run scripts/build.sh first" >&2; exit 1; }
tidy=$(command -v run-clang-tidy-14 || command -v run-clang-tidy) ||
  { echo "run-clang-tidy is missing: scripts/install-deps.sh installs it" >&2; exit 1; }
# The generated sources (moc, resources) live under build/ and are left alone.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! "$tidy" -p build -j "$(nproc)" -quiet "^$PWD/src/.*\.cpp\$" >"$log" 2>&1; then
  grep -E 'warning:|error:' -A3 "$log" | grep -v '^--$' >&2 || cat "$log" >&2
  echo "clang-tidy found the problems above" >&2
  exit 1
fi
echo "clang-tidy: $(grep -c '^clang-tidy' "$log" || true) files, no findings"
