#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the programs and the tests with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-sanitized/ and runs every test there: a use after free or undefined behaviour
# that happens to pass in the plain build fails here.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The "sanitized" preset of CMakePresets.json: -O1 with line tables only.
cmake --preset sanitized >/dev/null
cmake --build --preset sanitized
ctest --preset sanitized -j "$(nproc)"
