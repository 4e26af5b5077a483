#!/usr/bin/env bash
# The browser edition's figures beside the desktop's, in one run.
# usage: bench/web_figures.sh [BUILD_DIR]   (after ./test.sh, or ./web.sh --build and scripts/web-test-deps.sh)
# (the engines: the system's Chromium, Firefox ESR and WebKitGTK, as ./test.sh installs them)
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
# The first game frame and the idle main menu in each engine, measured
# alike through the browser tests' engine layer.
# They play into a sound server of the bench's own, as on a player's desktop
# (without one Firefox plays into its stand-in device).
. bench/lib/sound_server.sh
trap ss_stop EXIT
if ss_start; then echo "== The browser edition in each engine, sound into a sound server (PulseAudio, a null sink)"
else echo "== The browser edition in each engine (no sound server: pulseaudio is not installed)"; fi
for engine in chromium firefox webkit; do
  VALMERIO_WEB_SITE="$PWD/build-web/site" node bench/web_engine_figures.mjs "$engine"
done
