#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds Tarnwick+ and starts it. Extra arguments go to the program (e.g. `list`).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
exec build/src/tarnwick "$@"
