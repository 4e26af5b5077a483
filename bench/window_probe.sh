#!/usr/bin/env bash
# The real game window under Xvfb, measured from outside while it sits on a
# screen: CPU of one core (by thread), context switches a second over all
# threads, resident memory, and the renderer the game chose.
# usage: bench/window_probe.sh [GAME_DIR] [SECONDS] [SCREEN]
#   GAME_DIR  a built game folder (default build/game); it is copied, never changed
#   SCREEN    "menu" (the main menu with its music, the default), "credits"
#             (the credits roll, measured while it rises) or "settings"
#             (a first start: the settings screen, no music)
# Environment: SDL_AUDIODRIVER (default dummy), SDL_RENDER_DRIVER passes through.
set -euo pipefail
src=${1:-build/game}
secs=${2:-10}
screen=${3:-menu}
work=$(mktemp -d)
xvfb= game=
cleanup() { for p in $game $xvfb; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
cp -r "$src"/. "$work"/
rm -f "$work/D_System" "$work/fontcfg.txt"

# Xvfb takes a free display itself and says which.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 3>"$work/display" & xvfb=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
disp=:$(head -1 "$work/display")
[ "$disp" != ":" ] || { echo "Xvfb did not start"; exit 1; }

if [ "$screen" != settings ]; then
  printf ' !\r\n !\r\n !\r\n' > "$work/D_System"   # speed class 1, greeting and an episode seen
  printf '%s\r\n' "「ヴァルメリオ」 第1巻　　文字設定" "フォント種類 0･ザルディオフォント　1･システム（ゴシック） 2･システム(明朝体)" \
    " 0 " "オリジナルフォントＸズレ補正 -10～10" " 0 " "オリジナルフォントＹズレ補正 -10～10" " 0 " \
    "おまけファイル生成ドライブ名（改行だけも可）" "A" "" "" "(C) 2026 ヴァルメリオ制作チーム" \
    | iconv -f UTF-8 -t CP932 > "$work/fontcfg.txt"
fi
DISPLAY=$disp XDG_RUNTIME_DIR=$work SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} VALMERIO_TRACE=1 \
  "$work/valmerio" --game-dir "$work" >/dev/null 2>"$work/trace.txt" & game=$!

waitfor() {  # a line of the game's trace, up to 30 s
  for _ in $(seq 600); do grep -q "$1" "$work/trace.txt" && return 0; sleep 0.05; done
  echo "the game never showed '$1'"; exit 1
}
key() { DISPLAY=$disp xdotool keydown "$1"; sleep 0.12; DISPLAY=$disp xdotool keyup "$1"; }
waitfor 'window shown'
win=$(DISPLAY=$disp xdotool search --classname valmerio | head -1)
DISPLAY=$disp xdotool windowfocus --sync "$win"
case $screen in
  settings) waitfor 'select screen 12' ;;
  menu|credits)
    waitfor 'step 1 4'; key Return        # the rights screen
    waitfor 'step 2 4'; key Return        # the title
    waitfor 'select screen 3'
    if [ "$screen" = credits ]; then
      for _ in 1 2 3; do key Right; done
      key Return
      waitfor 'mode 7 interval'
    fi
    ;;
esac
sleep 1   # what follows the screen's first moments
grep -o 'renderer .*' "$work/trace.txt" | head -1 | sed 's/^/  /' || true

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
[ "$screen" = credits ] && ! grep -q 'credits end' "$work/trace.txt" || [ "$screen" != credits ] \
  || echo "  (the roll ended within the measurement: use fewer seconds)"
join -a 2 "$work/t0" "$work/t1" | awk -v hz="$hz" -v s="$secs" -v rss="$rss" -v what="$screen" '
  NF == 7 { d = $6 - $3; c = $7 - $4 } NF == 4 { d = $3; c = $4 }
  { total += d; cs += c; if (d > 0) part = part sprintf("%s %.2f %%, ", $2, 100 * d / hz / s) }
  END {
    printf "  %s: CPU %.2f %% of one core, %.0f context switches a second, resident %.0f MB\n", what, 100 * total / hz / s, cs / s, rss / 1024
    if (part != "") printf "  by thread: %s\n", substr(part, 1, length(part) - 2)
  }'
