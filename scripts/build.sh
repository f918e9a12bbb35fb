#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds everything into build/ (Ninja, release with debug info): the two
# programs, their installed data, the tests and the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
"$PWD/scripts/install-deps.sh" "$@"
# The configuration is the "plain" preset of CMakePresets.json.
cmake --preset plain >/dev/null
cmake --build --preset plain
