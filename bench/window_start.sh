#!/usr/bin/env bash
# The real window's start, from exec to the window shown (its trace line,
# looked for every 2 ms), under an Xvfb of its own with disk audio into
# /dev/null, on a copy of each game folder with its settings files (the
# rights screen next). Median and range of RUNS starts, milliseconds; a
# second folder (the previous release's, say) is measured start for start
# beside the first.
# usage: bench/window_start.sh [GAME_DIR] [RUNS] [ANCHOR_GAME_DIR]
set -euo pipefail
. "$(dirname "$0")/lib/returning_player.sh"
src=${1:-build/game}
runs=${2:-9}
anchor=${3:-}
work=$(mktemp -d)
xvfb=""
pid=""
cleanup() {
  for p in $pid $xvfb; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 3>"$work/display" & xvfb=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
disp=:$(head -1 "$work/display")
[ "$disp" != ":" ] || { echo "Xvfb did not start" >&2; exit 1; }

returning_copy "$src" "$work/game"
builds=(game)
if [ -n "$anchor" ]; then returning_copy "$anchor" "$work/anchor"; builds+=(anchor); fi

for _ in $(seq "$runs"); do
  for b in "${builds[@]}"; do
    : > "$work/err"
    t0=$(date +%s%N)
    env DISPLAY="$disp" XDG_RUNTIME_DIR="$work" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null VALMERIO_TRACE=1 \
      "$work/$b/valmerio" --game-dir "$work/$b" >/dev/null 2>"$work/err" & pid=$!
    for _ in $(seq 5000); do grep -q "window shown" "$work/err" && break; sleep 0.002; done
    t1=$(date +%s%N)
    grep -q "window shown" "$work/err" || { echo "the window of $b never showed" >&2; exit 1; }
    kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""
    echo "$b $(( (t1 - t0) / 1000000 ))"
  done
done > "$work/times"
for b in "${builds[@]}"; do
  who=$src
  [ "$b" = anchor ] && who="the anchor ($anchor)"
  awk -v b="$b" '$1 == b { print $2 }' "$work/times" | sort -n |
    awk -v who="$who" '{ a[NR] = $1 } END { printf "  %s: exec to the window shown %d ms (median of %d; %d to %d)\n", who, a[int((NR + 1) / 2)], NR, a[1], a[NR] }'
done
