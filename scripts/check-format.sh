#!/usr/bin/env bash
# Fails when a tracked C or C++ file differs from what .clang-format makes of
# it; with --fix, rewrites those files in place.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c' '*.cc')
if [ "${1:-}" = "--fix" ]; then
  exec clang-format-14 -i "${files[@]}"
fi
clang-format-14 --dry-run --Werror "${files[@]}"
echo "format: ${#files[@]} files as .clang-format has them"
