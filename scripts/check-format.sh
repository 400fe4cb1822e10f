#!/usr/bin/env bash
# Fails when a C++ file of the project differs from .clang-format; with --fix, formats them instead.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
say_stops
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find src tests bench samples -name '*.cpp' -o -name '*.h')
fi
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
else
  clang-format --dry-run -Werror "${files[@]}"
fi
