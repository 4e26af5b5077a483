#!/usr/bin/env bash
# Whole-process start-up, headless, on a copy of the built game folder with
# its settings files (speed class 1, the greeting seen): from exec to the
# main timer's first tick, and to the main menu (a key at the rights screen
# and the title), each against `valmerio --help` (the process and its
# libraries alone) as the floor. Median of RUNS runs, milliseconds.
# usage: bench/startup.sh [GAME_DIR] [RUNS]
set -euo pipefail
src=${1:-build/game}
runs=${2:-21}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$src"/. "$work"/
printf ' !\r\n !\r\n !\r\n' > "$work/D_System"
printf '%s\r\n' "「ヴァルメリオ」 第1巻　　文字設定" "フォント種類 0･ザルディオフォント　1･システム（ゴシック） 2･システム(明朝体)" \
  " 0 " "オリジナルフォントＸズレ補正 -10～10" " 0 " "オリジナルフォントＹズレ補正 -10～10" " 0 " \
  "おまけファイル生成ドライブ名（改行だけも可）" "A" "" "" "(C) 2026 ヴァルメリオ制作チーム" \
  | iconv -f UTF-8 -t CP932 > "$work/fontcfg.txt"
exe="$work/valmerio"

# Where the main menu opens: Enter held for 100 ms every 300 ms, traced once.
taps=""
for t in $(seq 300 300 15000); do taps+="at $t down enter"$'\n'"at $((t + 100)) up enter"$'\n'; done
printf '%sat 15000 quit\n' "$taps" > "$work/probe.txt"
"$exe" --headless --script "$work/probe.txt" --game-dir "$work" --trace "$work/probe.trace"
menu=$(awk '/select screen 3/ { print $1; exit }' "$work/probe.trace")
[ -n "$menu" ] || { echo "the main menu never opened"; exit 1; }
printf '%sat %s quit\n' "$taps" "$menu" > "$work/menu.txt"
printf 'at 100 quit\n' > "$work/tick.txt"

median_ms() {  # median wall time of a command over $runs runs
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(date +%s%N); "$@" >/dev/null 2>&1; t1=$(date +%s%N)
    echo $(( (t1 - t0) / 1000 ))
  done | sort -n | awk '{ a[NR] = $1 } END { printf "%.1f", a[int((NR + 1) / 2)] / 1000 }'
}
floor=$(median_ms "$exe" --help)
tick=$(median_ms "$exe" --headless --script "$work/tick.txt" --game-dir "$work")
main=$(median_ms "$exe" --headless --script "$work/menu.txt" --game-dir "$work")
echo "  valmerio --help (the floor): $floor ms"
echo "  to the first tick: $tick ms ($(awk -v a="$tick" -v b="$floor" 'BEGIN { printf "%.1f", a - b }') ms over the floor)"
echo "  to the main menu (game time $menu ms): $main ms ($(awk -v a="$main" -v b="$floor" 'BEGIN { printf "%.1f", a - b }') ms over the floor; goal < 60 ms)"
