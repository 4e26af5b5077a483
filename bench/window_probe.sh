#!/usr/bin/env bash
# The real game window under Xvfb, measured from outside while it sits on a
# screen: CPU of one core (by thread), context switches a second over all
# threads, resident memory, and the renderer the game chose.
# usage: bench/window_probe.sh [GAME_DIR] [SECONDS] [SCREEN]
#   GAME_DIR  a built game folder (default build/game); it is copied, never changed
#   SCREEN    "menu" (the main menu with its music, the default), "credits"
#             (the credits roll, measured while it rises) or "settings"
#             (a first start: the settings screen, no music)
# Environment: SDL_AUDIODRIVER (default dummy); SDL_RENDER_DRIVER passes through.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib/real_window.sh
src=${1:-build/game}
secs=${2:-10}
screen=${3:-menu}
trap rw_cleanup EXIT
rw_start "$src" "$screen"
grep -o 'renderer .*' "$trace" | head -1 | sed 's/^/  /' || true

hz=$(getconf CLK_TCK)
# Per thread: id, name, CPU ticks, context switches.
threads() {
  for t in /proc/$game/task/*; do
    read -r -a st < "$t/stat"
    cs=$(awk '/ctxt_switches/ { s += $2 } END { print s }' "$t/status")
    echo "${t##*/} $(tr ' ' _ < "$t/comm") $(( st[13] + st[14] )) $cs"
  done | sort
}
threads > "$work/t0"
sleep "$secs"
threads > "$work/t1"
rss=$(awk '/VmRSS/ { print $2 }' "/proc/$game/status")
if [ "$screen" = credits ] && grep -q 'credits end' "$trace"; then
  echo "  (the roll ended within the measurement: use fewer seconds)"
fi
join -a 2 "$work/t0" "$work/t1" | awk -v hz="$hz" -v s="$secs" -v rss="$rss" -v what="$screen" '
  NF == 7 { d = $6 - $3; c = $7 - $4 } NF == 4 { d = $3; c = $4 }
  { total += d; cs += c; if (d > 0) part = part sprintf("%s %.2f %%, ", $2, 100 * d / hz / s) }
  END {
    printf "  %s: CPU %.2f %% of one core, %.0f context switches a second, resident %.0f MB\n", what, 100 * total / hz / s, cs / s, rss / 1024
    if (part != "") printf "  by thread: %s\n", substr(part, 1, length(part) - 2)
  }'
