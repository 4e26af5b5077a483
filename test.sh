#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine and runs all tests.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
# Short fuzzing runs of the file readers (bench/fuzz.sh runs them longer).
bench/fuzz.sh 5
cd build && ctest -j"$(nproc)" --output-on-failure
