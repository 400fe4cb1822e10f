#!/usr/bin/env bash
# Builds everything and runs the whole test suite; window tests run headless.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
cd "$top"
"$top/scripts/setup.sh"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j2
