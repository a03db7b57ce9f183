#!/usr/bin/env bash
# Regenerates docs/fault-matrix.md: builds the Linux kit, the simulators and
# the fault matrix (in build-matrix/, or the folder named by MATRIX_BUILD),
# runs every cell and writes the table. Exit status 1 when a cell broke an
# invariant (the table is written all the same).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${MATRIX_BUILD:-build-matrix}
scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja
cmake --build "$build" --target fault_matrix_test
mkdir -p docs
"$build/tests/faultmatrix/fault_matrix_test" --markdown docs/fault-matrix.md
