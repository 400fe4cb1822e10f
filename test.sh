#!/usr/bin/env bash
# Builds everything and runs the whole test suite; window tests run headless.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
cd "$top"
"$top/scripts/setup.sh" package reliability
# The cross compiler and wine are optional: without them the Windows core tests are skipped.
"$top/scripts/setup.sh" windows || true
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j2
# The core once more, as a Windows program under wine, where the cross tools are installed.
if command -v x86_64-w64-mingw32-g++-posix >/dev/null && [ -x /usr/lib/wine/wine64 ]; then
  "$top/scripts/windows-core-tests.sh"
else
  echo "Skipping the Windows core tests: no MinGW-w64 or wine64 (scripts/setup.sh windows)"
fi

# The same suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
cmake --preset sanitize
cmake --build --preset sanitize -j2
ctest --preset sanitize -j2

# A short, bounded run of every fuzz target from its seed corpus.
cmake --preset fuzz
cmake --build --preset fuzz -j2
ctest --preset fuzz
