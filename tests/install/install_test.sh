#!/usr/bin/env bash
# An installed copy as a packager and a player meet it: `cmake --install`
# into a prefix gives the program and its game folder, a launcher, the
# desktop entry, three icons and the AppStream metadata, which the desktop's
# own validators accept; the menu entry's command starts the game in a real
# window, whose settings go to the player's data folder, not the installed
# one; `cpack -G DEB` makes a package whose Depends name the libraries, the
# fonts and a soundfont, with the launcher in /usr/games, a manual page, a
# copyright file and a changelog, which lintian accepts without a warning.
# usage: tests/install/install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
xvfb= game=
cleanup() { for p in $game $xvfb; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
app=org.valmerio.Valmerio

# The tree.
[ "$(readlink "$prefix/bin/valmerio")" = ../lib/valmerio/valmerio ] || fail "no launcher in bin/"
for f in lib/valmerio/valmerio lib/valmerio/installed lib/valmerio/font/font lib/valmerio/font/word_t \
         lib/valmerio/charact/mode.dsg lib/valmerio/midi/title.dsm lib/valmerio/se/Decision.wav \
         lib/valmerio/graphic/omake/Captive18.dsz share/applications/$app.desktop share/metainfo/$app.metainfo.xml; do
  [ -e "$prefix/$f" ] || fail "missing $f"
done
for f in D_System fontcfg.txt; do [ ! -e "$prefix/lib/valmerio/$f" ] || fail "the build's own $f was installed"; done
for size in 48 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$app.png
  [ -f "$icon" ] || fail "no ${size}px icon"
  # PNG header: width and height, big-endian, at bytes 16 and 20.
  dims=$(od -An -tu1 -j16 -N8 "$icon" | awk '{ print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8 }')
  [ "$dims" = "${size}x${size}" ] || fail "the ${size}px icon is $dims"
done
echo "install tree: ok"

# The desktop's validators.
desktop-file-validate "$prefix/share/applications/$app.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/$app.metainfo.xml" || fail "appstreamcli validate"
echo "validators: ok"

# The menu entry's command, as a desktop runs it (on the PATH, from the home folder).
exec_line=$(sed -n 's/^Exec=//p' "$prefix/share/applications/$app.desktop")
# Both die with this script, however it ends (a timeout kills it outright).
setpriv --pdeathsig KILL Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 3>"$work/display" & xvfb=$!
for _ in $(seq 600); do [ -s "$work/display" ] && break; sleep 0.05; done
disp=:$(head -1 "$work/display")
mkdir -p "$work/home"
(cd "$work/home" && exec setpriv --pdeathsig KILL env -u XDG_DATA_HOME HOME="$work/home" PATH="$prefix/bin:$PATH" DISPLAY="$disp" \
   XDG_RUNTIME_DIR="$work/home" SDL_AUDIODRIVER=dummy VALMERIO_TRACE=1 ASAN_OPTIONS=detect_leaks=0 \
   $exec_line >/dev/null 2>"$work/trace.txt") & game=$!   # exec: $game is the game itself
waitfor() { for _ in $(seq 1200); do grep -q "$1" "$work/trace.txt" && return 0; sleep 0.05; done; fail "never '$1': $(cat "$work/trace.txt")"; }
waitfor 'select screen 12'
win=$(DISPLAY=$disp xdotool search --classname valmerio | head -1)
for screen in 12 23; do  # the settings screen's two pages, answered with Enter
  waitfor "select screen $screen"
  DISPLAY=$disp xdotool windowfocus --sync "$win"
  DISPLAY=$disp xdotool keydown Return; sleep 0.15; DISPLAY=$disp xdotool keyup Return
done
waitfor 'write fontcfg.txt'
data=$work/home/.local/share/valmerio
[ -f "$data/D_System" ] && [ -f "$data/fontcfg.txt" ] || fail "the settings are not in $data"
for f in D_System fontcfg.txt; do [ ! -e "$prefix/lib/valmerio/$f" ] || fail "$f was written into the installed game folder"; done
kill "$game"; wait "$game" 2>/dev/null || true; game=
echo "menu entry: started, settings in the player's data folder"

# The Debian package.
cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake" >/dev/null
deb=$(ls "$work"/package/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for want in libsdl2-2.0-0 libsdl2-image-2.0-0 libsdl2-mixer-2.0-0 libfluidsynth3 libfreetype6 libfontconfig1 \
            fonts-ipafont-gothic fonts-ipafont-mincho timgm6mb-soundfont; do
  case ", $depends," in *", $want"[\ ,]*) ;; *) fail "Depends lacks $want: $depends" ;; esac
done
contents=$(dpkg-deb -c "$deb")
for f in "./usr/games/valmerio -> ../lib/valmerio/valmerio" ./usr/lib/valmerio/valmerio ./usr/share/applications/$app.desktop \
         ./usr/share/icons/hicolor/256x256/apps/$app.png ./usr/share/metainfo/$app.metainfo.xml \
         ./usr/share/man/man6/valmerio.6.gz ./usr/share/doc/valmerio/copyright ./usr/share/doc/valmerio/changelog.gz; do
  grep -q " $f" <<<"$contents" || fail "the package lacks $f"
done
! grep -q " ./usr/bin/" <<<"$contents" || fail "a game's package has programs in /usr/bin"
maintainer=$(sed -n 's/^VALMERIO_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")
[ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer" ] || fail "Maintainer is $(dpkg-deb -f "$deb" Maintainer), not the configured $maintainer"
echo "package: $(basename "$deb"), Depends: $depends"

# Debian's own checks: no error and no warning.
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb" >"$work/lintian.txt" 2>&1 || fail "lintian: $(cat "$work/lintian.txt")"
  ! grep -q "^[EW]:" "$work/lintian.txt" || fail "lintian: $(cat "$work/lintian.txt")"
  echo "lintian: clean"
else
  echo "lintian not installed: the package's Debian checks are not run"
fi
