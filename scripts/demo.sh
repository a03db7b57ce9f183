#!/usr/bin/env bash
# The kit's main job. For now: build the kit into build/kit/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build
echo "kit: $PWD/build/kit"
ls -l build/kit
