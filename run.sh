#!/usr/bin/env bash
# Installs what is missing, builds the game, writes the sample world and runs it: the intro, then
# the main menu; `./run.sh MAP` goes straight into MAP. The player's settings, keys and saves live
# in the profile directory (scripts/play: ~/.local/share/gravenholt unless GRAVENHOLT_PROFILE is
# set), never in build/data, which is written again here before every start.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DGV_TESTS=OFF -DGV_BENCH=OFF
cmake --build build
./build/gvtool content build/data
exec ./scripts/play build/gravenholt build/data "$@"
