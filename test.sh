#!/usr/bin/env bash
# Sets up the game and the test bench on a fresh Debian 12 machine and runs all tests.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh --tests
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVALMERIO_TESTS=ON -DVALMERIO_BENCH=ON -DVALMERIO_WEB_TESTS=ON
cmake --build build -j"$(nproc)"
# The browser edition, and the drivers its tests run Chromium, Firefox and WebKit with.
./web.sh --build
scripts/web-test-deps.sh
# Short fuzzing runs of the file readers (bench/fuzz.sh runs them longer).
bench/fuzz.sh 5
cd build && ctest -j"$(nproc)" --output-on-failure
