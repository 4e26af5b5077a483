#!/usr/bin/env bash
# CPU use of the real game window sitting idle on a screen for a while,
# both timers running (goal: under 3 % of one core).
# usage: bench/idle_cpu.sh [GAME_DIR] [SECONDS] [SETUP]
#   GAME_DIR  a built game folder (default build/game); it is copied, never changed
#   SETUP     "settings" (first start: the settings screen, the default) or
#             "menu" (settings files written first, keys sent to reach the main menu with its music)
set -euo pipefail
src=${1:-build/game}
secs=${2:-10}
setup=${3:-settings}
work=$(mktemp -d)
trap 'kill $game $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
cp -r "$src"/. "$work"/
disp=:$((50 + RANDOM % 40))
Xvfb "$disp" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
sleep 1
if [ "$setup" = menu ]; then
  printf ' !\r\n !\r\n !\r\n' > "$work/D_System"   # speed class 1, greeting and an episode seen
fi
DISPLAY=$disp XDG_RUNTIME_DIR=$work SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} "$work/valmerio" --game-dir "$work" >/dev/null 2>&1 & game=$!
sleep 2
if [ "$setup" = menu ]; then
  win=$(DISPLAY=$disp xdotool search --classname valmerio | head -1)
  DISPLAY=$disp xdotool windowfocus --sync "$win"
  # rights screen and title: a key each, then the main menu opens
  for _ in 1 2 3; do DISPLAY=$disp xdotool key Return; sleep 3; done
fi
hz=$(getconf CLK_TCK)
read -r -a a < "/proc/$game/stat"
t0=$(( a[13] + a[14] ))
sleep "$secs"
read -r -a b < "/proc/$game/stat"
t1=$(( b[13] + b[14] ))
awk -v d=$((t1 - t0)) -v hz="$hz" -v s="$secs" 'BEGIN { printf "idle CPU (%s s): %.2f %% of one core (goal < 3 %%)\n", s, 100 * d / hz / s }'
