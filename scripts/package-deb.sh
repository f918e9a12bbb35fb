#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package build/tarnwick_<version>_<arch>.deb with cpack, from the
# programs and the data they install, and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
{
  scripts/install-deps.sh --package
  if [ ! -f build/CMakeCache.txt ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_WERROR=ON \
      -DTARNWICK_BUILD_TESTS=OFF -DTARNWICK_BUILD_BENCH=OFF
  fi
  cmake --build build --target tarnwick tarnwick-tray tarnwick_data
  rm -f build/tarnwick_*.deb
  (cd build && cpack -G DEB)
} >&2
ls "$PWD"/build/tarnwick_*.deb
