#!/usr/bin/env bash
# Puts the tests under the conditions that make flaky ones fail (not run by
# CI): the real-window tests many times side by side while every core is
# busy, then the whole suite pinned to two cores, and the whole suite a few
# times in a row. Reports failures and any X server or game left running.
#
# usage: tests/stress.sh [BUILD_DIR] [SIDE_BY_SIDE_RUNS] [SUITE_REPEATS]
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-20}
repeats=${3:-5}
tests=$build/tests/valmerio_window_tests
[ -x "$tests" ] || { echo "no $tests: build first" >&2; exit 2; }
out=$(mktemp -d "${TMPDIR:-/tmp}/valmerio-stress-XXXXXX")
echo "logs in $out"

burners=()
stop_burners() { [ ${#burners[@]} -gt 0 ] && kill "${burners[@]}" 2>/dev/null; wait "${burners[@]}" 2>/dev/null; burners=(); }
trap stop_burners EXIT

count_left() {  # X servers and games still running
  echo $(( $(pgrep -xc Xvfb || true) + $(pgrep -fc 'valmerio --game-dir' || true) + $(pgrep -xc openbox || true) ))
}
before=$(count_left)
failures=0

echo "== $runs runs of the real-window tests side by side, every core busy"
for _ in $(seq "$(nproc)"); do ( while :; do :; done ) & burners+=($!); done
pids=()
for i in $(seq "$runs"); do
  "$tests" >"$out/window-$i.log" 2>&1 &
  pids+=($!)
done
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then failures=$((failures + 1)); echo "  run $((i + 1)) FAILED: $out/window-$((i + 1)).log"; fi
done
stop_burners
left=$(( $(count_left) - before ))
echo "  failed runs: $failures of $runs; processes left behind: $left"

echo "== the whole suite on two cores (taskset -c 0,1)"
start=$(date +%s)
if (cd "$build" && taskset -c 0,1 ctest -j2 --output-on-failure >"$out/two-cores.log" 2>&1); then r=passed; else r=FAILED; failures=$((failures + 1)); fi
echo "  $r in $(( $(date +%s) - start )) s: $out/two-cores.log"
tail -n 3 "$out/two-cores.log" | sed 's/^/  /'

echo "== the whole suite $repeats times in a row"
for i in $(seq "$repeats"); do
  start=$(date +%s)
  if (cd "$build" && ctest -j"$(nproc)" --output-on-failure >"$out/suite-$i.log" 2>&1); then r=passed; else r=FAILED; failures=$((failures + 1)); fi
  echo "  run $i: $r in $(( $(date +%s) - start )) s"
done

left=$(( $(count_left) - before ))
echo "== total: $failures failures; processes left behind: $left"
[ "$failures" -eq 0 ] && [ "$left" -le 0 ]
