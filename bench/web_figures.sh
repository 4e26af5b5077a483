#!/usr/bin/env bash
# The browser edition's figures beside the desktop's, in one run.
# usage: bench/web_figures.sh [BUILD_DIR]   (after ./test.sh, or ./web.sh --build and scripts/web-test-deps.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
b=${1:-build}
[ -f build-web/site/index.html ] || ./web.sh --build
scripts/web-test-deps.sh
# The desktop's credits tick and effect frame, back to back, with their composition.
native=$("$b/bench/valmerio_bench" --benchmark_filter='BM_(credits_tick|effect_frame)/0/' 2>/dev/null)
credits=$(awk '/^BM_credits_tick\/0/ { print $2 }' <<<"$native")
effect=$(awk '/^BM_effect_frame\/0/ { print $2 }' <<<"$native")
echo "== The browser edition (headless Chromium), beside the desktop"
VALMERIO_WEB_SITE="$PWD/build-web/site" NODE_PATH="$PWD/tests/web/node_modules" node bench/web_figures.mjs "$credits" "$effect"
