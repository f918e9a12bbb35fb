#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the two programs (not the tests or benchmarks) and starts Tarnwick+. Arguments go
# to the program: `scripts/run.sh list --json | jq .`. Everything the build says goes to
# standard error, so standard output is the program's alone.
set -euo pipefail
cd "$(dirname "$0")/.."
{
  scripts/install-deps.sh --program
  # A new build folder is set up for the programs alone; one that scripts/build.sh set up
  # keeps its tests, which are simply not built here.
  [ -f build/CMakeCache.txt ] || cmake --preset package
  cmake --build build --target tarnwick tarnwick-tray
} >&2
exec build/src/tarnwick "$@"
