#!/usr/bin/env bash
# Whole-process start-up, headless, on a copy of the built game folder with
# its settings files (speed class 1, the greeting seen): from exec to the
# main timer's first tick, and to the main menu (a key at the rights screen
# and the title), each against `valmerio --help` (the process and its
# libraries alone) as the floor. Median of RUNS runs, milliseconds.
# With ANCHOR_GAME_DIR (a build of the previous release, say) the same
# figures of that build, each run of one taken right after the other's, so
# that both see the same machine.
# usage: bench/startup.sh [GAME_DIR] [RUNS] [ANCHOR_GAME_DIR]
set -euo pipefail
. "$(dirname "$0")/lib/returning_player.sh"
src=${1:-build/game}
runs=${2:-21}
anchor=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

returning_copy "$src" "$work/game"
builds=(game)
if [ -n "$anchor" ]; then returning_copy "$anchor" "$work/anchor"; builds+=(anchor); fi

# Where the main menu opens: Enter held for 100 ms every 300 ms, traced once.
taps=""
for t in $(seq 300 300 15000); do taps+="at $t down enter"$'\n'"at $((t + 100)) up enter"$'\n'; done
printf '%sat 15000 quit\n' "$taps" > "$work/probe.txt"
"$work/game/valmerio" --headless --script "$work/probe.txt" --game-dir "$work/game" --trace "$work/probe.trace"
menu=$(awk '/select screen 3/ { print $1; exit }' "$work/probe.trace")
[ -n "$menu" ] || { echo "the main menu never opened"; exit 1; }
printf '%sat %s quit\n' "$taps" "$menu" > "$work/menu.txt"
printf 'at 100 quit\n' > "$work/tick.txt"

# Each run: every measure of every build once, one after the other; the
# microseconds each took, as lines "BUILD MEASURE US".
for _ in $(seq "$runs"); do
  for b in "${builds[@]}"; do
    exe="$work/$b/valmerio"
    for m in help tick menu; do
      case $m in
        help) args=(--help) ;;
        tick) args=(--headless --script "$work/tick.txt" --game-dir "$work/$b") ;;
        menu) args=(--headless --script "$work/menu.txt" --game-dir "$work/$b") ;;
      esac
      t0=$(date +%s%N); "$exe" "${args[@]}" >/dev/null 2>&1; t1=$(date +%s%N)
      echo "$b $m $(( (t1 - t0) / 1000 ))"
    done
  done
done > "$work/times"
median() { awk -v b="$1" -v m="$2" '$1 == b && $2 == m { print $3 }' "$work/times" | sort -n |
           awk '{ a[NR] = $1 } END { printf "%.1f", a[int((NR + 1) / 2)] / 1000 }'; }
for b in "${builds[@]}"; do
  floor=$(median "$b" help) tick=$(median "$b" tick) main=$(median "$b" menu)
  [ "$b" = anchor ] && echo "  the anchor ($anchor):"
  echo "  valmerio --help (the floor): $floor ms"
  echo "  to the first tick: $tick ms ($(awk -v a="$tick" -v b="$floor" 'BEGIN { printf "%.1f", a - b }') ms over the floor)"
  echo "  to the main menu (game time $menu ms): $main ms ($(awk -v a="$main" -v b="$floor" 'BEGIN { printf "%.1f", a - b }') ms over the floor; goal <= 30 ms)"
done
