#!/usr/bin/env bash
# What ./play.sh and ./test.sh ask of the machine, run in a copy of the
# scripts with apt-get, dpkg-query, sudo, id, cmake and ctest replaced by
# recorders: on a bare machine play.sh installs only the player's packages,
# configures without the tests, builds the game and its assets and starts
# it; test.sh installs those and the test bench and asks for the tests; on a
# machine that has everything neither asks apt for anything.
# usage: tests/install/install_deps_test.sh SOURCE_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

tree=$work/tree shims=$work/shims log=$work/log
mkdir -p "$tree/scripts" "$tree/bench" "$shims"
cp "$src/play.sh" "$src/test.sh" "$tree/"
cp "$src/scripts/install-deps.sh" "$tree/scripts/"
printf '#!/bin/sh\necho "fuzz $*" >>"%s"\n' "$log" >"$tree/bench/fuzz.sh"
# The browser edition's build and its test driver record their runs too.
printf '#!/bin/sh\necho "web $*" >>"%s"\n' "$log" >"$tree/web.sh"
printf '#!/bin/sh\necho "web-test-deps $*" >>"%s"\n' "$log" >"$tree/scripts/web-test-deps.sh"
# Every shim writes one line "NAME ARGS" to the log.
shim() { printf '#!/bin/sh\necho "%s $*" >>"%s"\n%s\n' "$1" "$log" "${2:-}" >"$shims/$1"; chmod +x "$shims/$1"; }
# The machine's state: INSTALLED=all says every package is there, else none.
shim dpkg-query '[ "$INSTALLED" = all ] && printf "install ok installed"; exit 0'
shim apt-get
shim sudo '"$@"'
shim id 'echo "$FAKE_UID"'
# The build makes a game that records its start.
shim cmake 'case " $* " in *" --build "*) mkdir -p build/game; printf "#!/bin/sh\necho \"game \$*\" >>\"%s\"\n" "'"$log"'" >build/game/valmerio; chmod +x build/game/valmerio;; esac'
shim ctest
chmod +x "$tree"/*.sh "$tree"/scripts/*.sh "$tree/bench/fuzz.sh"

run() {  # run SCRIPT INSTALLED FAKE_UID [ARGS]
  : >"$log"
  rm -rf "$tree/build"
  (cd "$tree" && PATH="$shims:$PATH" INSTALLED=$2 FAKE_UID=$3 ./"$1" "${@:4}" >/dev/null) || fail "$1 failed"
}
installed() { sed -n 's/^apt-get install -y --no-install-recommends //p' "$log" | tr ' ' '\n' | sort; }

player=(build-essential cmake pkg-config libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libx11-dev
        libfreetype-dev libfontconfig-dev libfluidsynth-dev zlib1g-dev fonts-ipafont-gothic fonts-ipafont-mincho fonts-mplus
        timgm6mb-soundfont)
web=(emscripten node-acorn libstb-dev opus-tools ffmpeg python3)
bench=(chromium firefox-esr webkit2gtk-driver gstreamer1.0-plugins-base gstreamer1.0-plugins-good
       googletest libgtest-dev libbenchmark-dev clang xvfb xdotool x11-utils imagemagick openbox icewm
       desktop-file-utils appstream dpkg-dev lintian time mecab mecab-ipadic-utf8 pulseaudio)

# A player's bare machine, as a user: sudo for apt, the player's set only.
run play.sh none 1000 --scale 2
diff <(printf '%s\n' "${player[@]}" | sort) <(installed) >&2 || fail "play.sh installs another set (< wanted, > installed)"
grep -qx "sudo apt-get update" "$log" || fail "play.sh did not update apt's lists with sudo: $(cat "$log")"
grep -q "^sudo env DEBIAN_FRONTEND=noninteractive apt-get install" "$log" || fail "play.sh installed without sudo"
grep -q "^cmake -S \. -B build" "$log" || fail "play.sh did not configure"
! grep -q "VALMERIO_TESTS=ON\|VALMERIO_BENCH=ON" "$log" || fail "play.sh asks for the tests"
grep -qx "cmake --build build -j[0-9]* --target valmerio assets" "$log" || fail "play.sh builds more than the game: $(grep '^cmake' "$log")"
grep -qx "game --scale 2" "$log" || fail "play.sh did not start the game with its arguments"
echo "play.sh on a bare machine: ${#player[@]} packages"

# The same as root: no sudo.
run play.sh none 0
! grep -q "^sudo" "$log" || fail "sudo used by root"
grep -q "^apt-get install" "$log" || fail "root installed nothing"

# The test command: the player's set and the bench, tests and benchmarks asked for.
run test.sh none 1000
diff <(printf '%s\n' "${player[@]}" "${web[@]}" "${bench[@]}" | sort) <(installed) >&2 || fail "test.sh installs another set"
grep -qx "web --build" "$log" || fail "test.sh does not build the browser edition"
grep -q "^cmake -S \. -B build .*-DVALMERIO_TESTS=ON" "$log" || fail "test.sh does not ask for the tests"
grep -q "^ctest" "$log" || fail "test.sh runs no tests"
echo "test.sh on a bare machine: ${#player[@]} + ${#web[@]} + ${#bench[@]} packages"

# A machine that has everything: apt is never asked, the game starts.
for script in play.sh test.sh; do
  run "$script" all 1000
  ! grep -q "^apt-get\|^sudo" "$log" || fail "$script asked apt with everything installed: $(cat "$log")"
  [ "$script" = test.sh ] || grep -q "^game" "$log" || fail "play.sh did not start the game"
done
echo "with everything installed: nothing asked"

# Sets are named, and a wrong one is refused with the names.
out=$("$tree/scripts/install-deps.sh" --nonsense 2>&1) && fail "an unknown set was accepted"
grep -q "no package set 'nonsense'" <<<"$out" || fail "unclear refusal: $out"
for set in player web tests; do grep -q "$set" <<<"$out" || fail "the refusal does not name the set $set: $out"; done
echo "sets: ok"
