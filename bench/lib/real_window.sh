# Shared by the real-window measurements: the game on a copy of a built game
# folder under an Xvfb of its own, brought to one screen with real keys.
#   rw_start GAME_DIR SCREEN [EXTRA_ENV...]   SCREEN: settings, menu or credits
# sets $work (the copy), $disp, $game (the pid), $trace; rw_cleanup ends all.
. bench/lib/returning_player.sh
rw_xvfb= game=
rw_cleanup() { for p in $game $rw_xvfb; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; if [ -n "${work:-}" ]; then rm -rf "$work"; fi; }

rw_waitfor() {  # a line of the game's trace, up to 30 s
  for _ in $(seq 600); do grep -q "$1" "$trace" && return 0; sleep 0.05; done
  echo "the game never showed '$1'" >&2; return 1
}
rw_key() { DISPLAY=$disp xdotool keydown "$1"; sleep 0.12; DISPLAY=$disp xdotool keyup "$1"; }

rw_start() {
  local src=$1 screen=$2; shift 2
  work=$(mktemp -d)
  trace=$work/trace.txt
  cp -r "$src"/. "$work"/
  rm -f "$work/D_System" "$work/fontcfg.txt"
  # Xvfb takes a free display itself and says which.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 3>"$work/display" & rw_xvfb=$!
  for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
  disp=:$(head -1 "$work/display")
  [ "$disp" != ":" ] || { echo "Xvfb did not start" >&2; return 1; }
  if [ "$screen" != settings ]; then
    returning_player "$work"
  fi
  env DISPLAY="$disp" XDG_RUNTIME_DIR="$work" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" VALMERIO_TRACE=1 "$@" \
    "$work/valmerio" --game-dir "$work" >/dev/null 2>"$trace" & game=$!
  rw_waitfor 'window shown' || return 1
  local win
  win=$(DISPLAY=$disp xdotool search --classname valmerio | head -1)
  DISPLAY=$disp xdotool windowfocus --sync "$win"
  case $screen in
    settings) rw_waitfor 'select screen 12' ;;
    menu|credits)
      rw_waitfor 'step 1 4' && rw_key Return        # the rights screen
      rw_waitfor 'step 2 4' && rw_key Return        # the title
      rw_waitfor 'select screen 3' || return 1
      if [ "$screen" = credits ]; then
        for _ in 1 2 3; do rw_key Right; done
        rw_key Return
        rw_waitfor 'mode 7 interval' || return 1
      fi
      ;;
  esac
  sleep 1   # past the screen's first moments
}
