#!/usr/bin/env bash
# Every performance figure of the game in one run, each beside its goal and
# the anchor it is measured against in the same run.
# usage: bench/figures.sh [BUILD_DIR] [ANCHOR_BUILD_DIR]   (default build; run ./test.sh or ./play.sh first)
#   ANCHOR_BUILD_DIR: a build of the previous release (a temporary worktree
#   of its commit, say), measured beside this one for the start-up, the long
#   session and the real window.
set -euo pipefail
cd "$(dirname "$0")/.."
b=${1:-build}
anchor=${2:-}
[ -x "$b/bench/valmerio_bench" ] || cmake --build "$b" -j"$(nproc)"
game="$b/game"
bench="$b/bench/valmerio_bench"
# The counters of a benchmark line as "name=value" words, its label last.
counters() {
  awk '{ line = "  " $1; label = ""; seen = 0
         for (i = 2; i <= NF; ++i) if ($i ~ /=/) { line = line " " $i; seen = 1 } else if (seen) label = label " " $i
         if (!seen) line = line " " $2 " " $3   # no counters: its time
         print line (label != "" ? "  (" substr(label, 2) ")" : "") }'
}

echo "== Raster operations over the whole-screen block, timed alternately with their anchor (goal: x_anchor <= 1.15)"
"$bench" --benchmark_filter='^(blt|fill)/' --benchmark_min_time=0.3 2>/dev/null | grep -E '^(blt|fill)' | counters
echo
echo "== One effect frame and one credits tick with the composition their present needs, against a memcpy of the block"
echo "   (goals: effect frame at pace < 0.5 ms, credits tick at pace < 1.0 ms, medians)"
"$bench" --benchmark_filter='effect_frame|credits_tick' 2>/dev/null | grep -E '^BM_' | counters
echo
echo "== A four-line message, against a memcpy of the message window (goals: cached < 0.2 ms, drawn first < 2 ms)"
"$bench" --benchmark_filter='FullMessage' 2>/dev/null | grep -E '^BM_' | counters
echo
echo "== Music watch tick"
"$bench" --benchmark_filter='[Ww]atch|midiw' --benchmark_min_time=0.3 2>/dev/null | grep -E '^BM_' | counters || true
echo
echo "== The menu tune's audio thread, paced like a sound card: from its render, against the live synthesizer"
"$bench" --benchmark_filter='MenuTune' 2>/dev/null | grep -E '^BM_' | counters || true
echo
echo "== Whole-process start-up, headless, against valmerio --help (goal: to the main menu <= 30 ms over it)"
bench/startup.sh "$game" 21 ${anchor:+"$anchor/game"}
echo
echo "== The real window's start, exec to the window shown (the synthesizer no longer loads before it)"
bench/window_start.sh "$game" 9 ${anchor:+"$anchor/game"}
echo
echo "== A long headless session (title, credits at speed class 0, three episodes at a second a message; goal >= 2000x real time)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
VALMERIO_SESSION_SCRIPT="$work/session.txt" "$bench" --benchmark_filter='headless_session' 2>/dev/null | grep -E '^BM_' | counters \
  | sed 's/^/  in-process: /'
if [ -n "$anchor" ] && [ -x "$anchor/bench/valmerio_bench" ]; then
  "$anchor/bench/valmerio_bench" --benchmark_filter='headless_session' 2>/dev/null | grep -E '^BM_' | counters \
    | sed 's/^/  in-process, the anchor: /'
fi
game_ms=$(awk '/ quit$/ { print $2 }' "$work/session.txt")
# The executables replaying it, each on its own copy of its game folder,
# runs of the two taken in turn.
copies=(game)
mkdir -p "$work/game" && cp -r "$game"/. "$work/game/"
if [ -n "$anchor" ]; then mkdir -p "$work/anchor" && cp -r "$anchor/game"/. "$work/anchor/" && copies+=(anchor); fi
declare -A best
for _ in 1 2 3 4 5; do
  for c in "${copies[@]}"; do
    cp "$work/D_System" "$work/fontcfg.txt" "$work/$c/"
    t0=$(date +%s%N)
    "$work/$c/valmerio" --headless --script "$work/session.txt" --game-dir "$work/$c"
    t=$(( ($(date +%s%N) - t0) / 1000000 ))
    if [ -z "${best[$c]:-}" ] || [ "$t" -lt "${best[$c]}" ]; then best[$c]=$t; fi
  done
done
for c in "${copies[@]}"; do
  awk -v g="$game_ms" -v w="${best[$c]}" -v who="$([ "$c" = anchor ] && echo "the anchor's executable" || echo "the executable")" \
    'BEGIN { printf "  %s replaying it: %.1f s of game time in %d ms, %.0fx real time (start-up included, best of 5)\n", who, g / 1000, w, g / w }'
done
echo
echo "== A whole headless playthrough: peak memory (goal < 64 MB) and speed"
/usr/bin/time -v "$b/tests/valmerio_tests" --gtest_filter='Playthrough.*' 2>&1 \
  | grep -E 'virtual|Maximum resident|Elapsed \(wall' | sed 's/^[[:space:]]*/  /'
echo
echo "== The real window under Xvfb, disk audio into /dev/null (goals: idle on the main menu with its tune"
echo "   <= 0.5 % of a core and <= 5 wake-ups (context switches) a second over all threads, resident <= 80 MB;"
echo "   the credits <= 5 % of a core)"
for which in "$game" ${anchor:+"$anchor/game"}; do
  [ "$which" = "$game" ] || echo "  the anchor:"
  for screen in menu credits; do
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null bench/window_probe.sh "$which" 10 "$screen"
  done
done
# The same menu played into a sound server, as on a player's desktop: the
# server asks for the music's stream in many small pieces of its buffer.
. bench/lib/sound_server.sh
if ss_start; then
  echo "  into a sound server (PulseAudio, a null sink):"
  for which in "$game" ${anchor:+"$anchor/game"}; do
    [ "$which" = "$game" ] || echo "  the anchor, into the sound server:"
    SDL_AUDIODRIVER=pulseaudio bench/window_probe.sh "$which" 10 menu
  done
  ss_stop
else
  echo "  (no sound server measured: pulseaudio is not installed; scripts/install-deps.sh --tests installs it)"
fi
echo
echo "== Timer accuracy of the real window"
bench/timer_accuracy.sh "$game" 10

echo
bench/web_figures.sh "$b"
