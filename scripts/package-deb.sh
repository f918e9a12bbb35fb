#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package build/tarnwick_<version>_<arch>.deb with cpack, from the
# programs and the data they install, and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
{
  scripts/install-deps.sh --package
  # A build made for the tests serves as it is; else the "package" preset makes one.
  [ -f build/CMakeCache.txt ] || cmake --preset package
  cmake --build --preset package
  rm -f build/tarnwick_*.deb
  (cd build && cpack -G DEB)
} >&2
ls "$PWD"/build/tarnwick_*.deb
