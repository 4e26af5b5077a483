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
  printf '%s\r\n' "「ヴァルメリオ」 第1巻　　文字設定" "フォント種類 0･ザルディオフォント　1･システム（ゴシック） 2･システム(明朝体)" \
    " 0 " "オリジナルフォントＸズレ補正 -10～10" " 0 " "オリジナルフォントＹズレ補正 -10～10" " 0 " \
    "おまけファイル生成ドライブ名（改行だけも可）" "A" "" "" "(C) 2026 ヴァルメリオ制作チーム" \
    | iconv -f UTF-8 -t CP932 > "$work/fontcfg.txt"
fi
DISPLAY=$disp XDG_RUNTIME_DIR=$work SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} VALMERIO_TRACE=1 \
  "$work/valmerio" --game-dir "$work" >/dev/null 2>"$work/trace.txt" & game=$!
sleep 2
if [ "$setup" = menu ]; then
  win=$(DISPLAY=$disp xdotool search --classname valmerio | head -1)
  DISPLAY=$disp xdotool windowfocus --sync "$win"
  # rights screen and title: a key each (held past a tick), then the main menu opens with its music
  for _ in 1 2; do
    DISPLAY=$disp xdotool keydown Return; sleep 0.15; DISPLAY=$disp xdotool keyup Return; sleep 3
  done
fi
if [ "$setup" = menu ]; then
  grep -q 'select screen 3' "$work/trace.txt" || { echo "the main menu did not open"; exit 1; }
  grep -q 'tune open midi\\menu.dsm' "$work/trace.txt" && echo "(on the main menu, menu.dsm playing)"
fi
hz=$(getconf CLK_TCK)
# CPU ticks of each thread of the game: thread id, name, ticks.
threads() { for t in /proc/$game/task/*; do read -r -a st < "$t/stat"; echo "${t##*/} $(cat "$t/comm") $(( st[13] + st[14] ))"; done | sort; }
threads > "$work/t0"
sleep "$secs"
threads > "$work/t1"
join "$work/t0" "$work/t1" | awk -v hz="$hz" -v s="$secs" '
  { d = $5 - $3; total += d; if (d > 0) part = part sprintf("%s %.2f %%, ", $2, 100 * d / hz / s) }
  END { printf "idle CPU (%s s): %.2f %% of one core (goal < 3 %%)   [%s]\n", s, 100 * total / hz / s, substr(part, 1, length(part) - 2) }'
