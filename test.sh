#!/usr/bin/env bash
# Builds everything and runs the whole test suite; window tests run headless.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
cd "$top"
# clang and its runtimes build the fuzz targets; util-linux gives the tests unshare and setpriv.
"$top/scripts/setup.sh" clang libclang-rt-14-dev util-linux mount
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j2

# The same suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
cmake --preset sanitize
cmake --build --preset sanitize -j2
ctest --preset sanitize -j2

# A short, bounded run of every fuzz target from its seed corpus.
cmake --preset fuzz
cmake --build --preset fuzz -j2
ctest --preset fuzz
