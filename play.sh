#!/usr/bin/env bash
# Sets up what a player needs on a fresh Debian 12 machine, builds the game
# and its assets (only what changed) and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh --player
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target valmerio assets
exec build/game/valmerio "$@"
