#!/usr/bin/env bash
# Builds the core and its tests for 64-bit Windows with Debian's MinGW-w64 compilers and runs the
# tests under wine. Needs the packages of `scripts/setup.sh windows`.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
cmake --preset windows-core >/dev/null
cmake --build --preset windows-core -j2
ctest --preset windows-core
