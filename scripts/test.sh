#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds Tarnwick+ and runs every test: the format check first, then CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
scripts/check-format.sh
ctest --preset plain -j "$(nproc)"
