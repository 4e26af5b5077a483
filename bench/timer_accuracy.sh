#!/usr/bin/env bash
# How closely the real window's main timer keeps its interval: the absolute
# error of each firing against its interval (delivery floored at 10 ms),
# median and 99th percentile, idle on the main menu (50 ms) and during the
# credits (15 ms at speed class 1). The music watch fires only when a tune
# it waits on has ended; its lag behind the device's end is given too.
# usage: bench/timer_accuracy.sh [GAME_DIR] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib/real_window.sh
src=${1:-build/game}
secs=${2:-10}
trap rw_cleanup EXIT
for screen in menu credits; do
  log=$(mktemp)
  rw_start "$src" "$screen" VALMERIO_TIMER_LOG="$log"
  from=$(wc -l < "$log")   # from here on: the screen itself
  sleep "$secs"
  tail -n +"$((from + 1))" "$log" | awk '$1 == "total" { if (prev) { d = ($2 - prev) / 1000.0; want = ($3 < 10 ? 10 : $3); e = d - want; print (e < 0 ? -e : e) } prev = $2 }' \
    | sort -g > "$log.err"
  n=$(wc -l < "$log.err")
  if [ "$n" -gt 1 ]; then
    med=$(sed -n "$(( (n + 1) / 2 ))p" "$log.err")
    p99=$(sed -n "$(( (n * 99 + 99) / 100 ))p" "$log.err")
    printf '  %s: main timer %d firings, absolute error median %.3f ms, 99th percentile %.3f ms (goal: median < 1 ms)\n' "$screen" "$n" "$med" "$p99"
  else
    echo "  $screen: no firings recorded"
  fi
  # The watch: from the device's end of a tune to the game acting on it.
  awk '/music device end at/ { end = $NF } /tune (restart|end) / && end != "" { print $1 - end; end = "" }' "$trace" \
    | sort -n | awk -v s="$screen" '{ a[NR] = $1 } END { if (NR) printf "  %s: music watch acts %d ms (median) after a tune'"'"'s end, over %d ends\n", s, a[int((NR + 1) / 2)], NR }'
  rm -f "$log" "$log.err"
  rw_cleanup; work=
done
