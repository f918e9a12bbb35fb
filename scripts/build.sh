#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds into build/ (Ninja, release with debug info).
set -euo pipefail
cd "$(dirname "$0")/.."
"$PWD/scripts/install-deps.sh" "$@"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_WERROR=ON >/dev/null
cmake --build build
