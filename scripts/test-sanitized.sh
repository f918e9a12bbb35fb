#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the programs and the tests with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-sanitized/ and runs every test there: a use after free or undefined behaviour
# that happens to pass in the plain build fails here.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# -O1 with line tables only: reports still name file and line, and the build takes far less
# time than with full debug information.
cmake -S . -B build-sanitized -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O1 -g1" \
  -DTARNWICK_WERROR=ON -DTARNWICK_SANITIZE=ON -DTARNWICK_BUILD_TESTS=ON -DTARNWICK_BUILD_BENCH=OFF >/dev/null
cmake --build build-sanitized
ctest --test-dir build-sanitized --output-on-failure -j "$(nproc)"
