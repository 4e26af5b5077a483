#!/usr/bin/env bash
# Every performance figure of the game in one run, each with its goal.
# usage: bench/figures.sh [BUILD_DIR]   (default build; run ./test.sh or ./play.sh first)
set -euo pipefail
cd "$(dirname "$0")/.."
b=${1:-build}
[ -x "$b/bench/valmerio_bench" ] || cmake --build "$b" -j"$(nproc)"
game="$b/game"

echo "== Raster operations over the whole-screen block, against memcpy (goal: x_memcpy <= 1.5)"
"$b/bench/valmerio_bench" --benchmark_filter='memcpy|blt/|fill/' --benchmark_min_time=0.3 2>/dev/null | grep -E '^(BM_|blt|fill)'
echo
echo "== One effect frame (goal < 1 ms), one credits scroll tick (goal < 1.5 ms), a four-line message (goal < 0.2 ms)"
"$b/bench/valmerio_bench" --benchmark_filter='effect_frame|credits_scroll|FullMessage' --benchmark_min_time=0.3 2>/dev/null | grep -E '^BM_'
echo
echo "== Music watch tick"
"$b/bench/valmerio_bench" --benchmark_filter='[Ww]atch|midiw' --benchmark_min_time=0.3 2>/dev/null | grep -E '^BM_' || true
echo
echo "== Start-up to the first tick, headless (goal < 150 ms)"
"$b/bench/valmerio_bench" --benchmark_filter='startup' 2>/dev/null | grep -E '^BM_'
echo
echo "== A whole headless playthrough: peak memory (goal < 64 MB) and speed against its virtual length"
/usr/bin/time -v "$b/tests/valmerio_tests" --gtest_filter='Playthrough.*' 2>&1 \
  | grep -E 'virtual|Maximum resident|Elapsed \(wall' | sed 's/^[[:space:]]*//'
echo
echo "== The real window idle on the main menu with its music, 10 s (goal < 3 % of one core)"
bench/idle_cpu.sh "$game" 10 menu
echo
echo "== Timer accuracy of the real window"
bench/timer_accuracy.sh "$game" 10
