#!/usr/bin/env bash
# How closely the real window's timers keep their intervals: the main timer
# at 50 ms (the settings screen) and the music watch timer set to 1 ms,
# which is delivered every 10 ms. Prints median and 99th percentile error.
# usage: bench/timer_accuracy.sh [GAME_DIR] [SECONDS]
set -euo pipefail
src=${1:-build/game}
secs=${2:-10}
work=$(mktemp -d)
trap 'kill $game $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
cp -r "$src"/. "$work"/
rm -f "$work/D_System" "$work/fontcfg.txt"   # first start: the settings screen ticks at 50 ms
disp=:$((50 + RANDOM % 40))
Xvfb "$disp" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
sleep 1
DISPLAY=$disp XDG_RUNTIME_DIR=$work SDL_AUDIODRIVER=dummy VALMERIO_TIMER_LOG="$work/timers.log" \
  "$work/valmerio" --game-dir "$work" >/dev/null 2>&1 & game=$!
sleep $((secs + 1))
kill -TERM $game; wait $game || true
for which in total midiw; do
  awk -v w=$which '$1 == w { if (prev) { d = ($2 - prev) / 1000.0; want = ($3 < 10 ? 10 : $3); print d - want } prev = $2 }' "$work/timers.log" \
    | sort -g > "$work/$which.err"
  n=$(wc -l < "$work/$which.err")
  [ "$n" -gt 1 ] || { echo "$which: no firings recorded"; continue; }
  med=$(sed -n "$(( (n + 1) / 2 ))p" "$work/$which.err")
  p99=$(sed -n "$(( (n * 99 + 99) / 100 ))p" "$work/$which.err")
  label=$([ $which = total ] && echo "main timer at 50 ms" || echo "watch timer at 1 ms (delivered every 10 ms)")
  printf '%s: %d firings, error median %.3f ms, 99th percentile %.3f ms\n' "$label" "$n" "$med" "$p99"
done
