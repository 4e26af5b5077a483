#!/usr/bin/env bash
# Long random play: each seed of the monkey test for HOURS of virtual time
# (default 10), under the sanitizers when build-asan exists.
set -euo pipefail
cd "$(dirname "$0")/.."
hours=${1:-10}
bin=build/tests/valmerio_tests
[ -x build-asan/tests/valmerio_tests ] && bin=build-asan/tests/valmerio_tests
VALMERIO_MONKEY_HOURS=$hours /usr/bin/time -v "$bin" --gtest_filter='Monkey.*' 2>&1 | grep -E 'OK|FAILED|Maximum resident|Elapsed'
