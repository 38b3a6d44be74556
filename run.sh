#!/usr/bin/env bash
# Installs what is missing, builds the game, writes the sample world and runs it: the intro, then
# the main menu; `./run.sh MAP` goes straight into MAP.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DGV_TESTS=OFF -DGV_BENCH=OFF
cmake --build build
./build/gvtool content build/data
exec ./scripts/play build/gravenholt build/data "$@"
