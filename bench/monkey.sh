#!/usr/bin/env bash
# Long random play: each seed of the monkey test for HOURS of virtual time
# (default 10), the seeds side by side, under the sanitizers when
# build-asan exists. Prints each seed's result, wall time and peak memory.
set -euo pipefail
cd "$(dirname "$0")/.."
hours=${1:-10}
bin=build/tests/valmerio_tests
[ -x build-asan/tests/valmerio_tests ] && bin=build-asan/tests/valmerio_tests
out=$(mktemp -d)
for t in FirstStartThroughTheSettingsScreen FromTheTitleWithSettings AnotherSeed; do
  VALMERIO_MONKEY_HOURS=$hours /usr/bin/time -v "$bin" --gtest_filter="Monkey.$t" > "$out/$t.log" 2>&1 &
done
wait || true
for t in FirstStartThroughTheSettingsScreen FromTheTitleWithSettings AnotherSeed; do
  echo "== Monkey.$t ($hours h of virtual time)"
  grep -E '^\[ +(OK|FAILED) +\]|Failure|Maximum resident|Elapsed \(wall' "$out/$t.log" | sed 's/^[[:space:]]*//'
done
rm -rf "$out"
