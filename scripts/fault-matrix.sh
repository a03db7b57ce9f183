#!/usr/bin/env bash
# Regenerates docs/fault-matrix.md: builds the Linux kit, the simulators and
# both fault matrices (in build-matrix/, or the folder named by MATRIX_BUILD),
# runs every cell and writes the tables: the engine's through AllinOne, then
# the till's through tillora's request and response files. With --till-only
# the engine's part of the page stays as it is and only the till's section
# is run and written again. Exit status 1 when a cell broke an invariant
# (the tables are written all the same).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${MATRIX_BUILD:-build-matrix}
till_only=0
if [ "${1:-}" = "--till-only" ]; then till_only=1; fi
page=docs/fault-matrix.md
# The till's section begins with this heading; everything before it is the
# engine's.
till_heading="## The till's side"
scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja
mkdir -p docs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
if [ $till_only = 1 ]; then
  [ -f "$page" ] || { echo "no $page to keep the engine's part of" >&2; exit 2; }
  awk -v h="$till_heading" '$0 == h { exit } { print }' "$page" >"$work/engine.md"
else
  cmake --build "$build" --target fault_matrix_test
  "$build/tests/faultmatrix/fault_matrix_test" --markdown "$work/engine.md" || status=1
  printf '\n' >>"$work/engine.md"
fi
cmake --build "$build" --target till_matrix_test tillora_driver tillface
"$build/tests/faultmatrix/till_matrix_test" --markdown "$work/till.md" || status=1
cat "$work/engine.md" "$work/till.md" >"$page"
exit $status
