#!/usr/bin/env bash
# The house as the build keeps it: game code that includes SDL, a POSIX
# header or a backend's header does not build, and neither does a new
# folder of the game with such an include. Each case is tried on a copy of
# the sources, configured afresh, by building the game library.
# usage: tests/install/house_test.sh SOURCE_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

tree=$work/src
mkdir -p "$tree"
# The sources without any build.
tar -C "$src" --exclude='./build*' --exclude='./.git' --exclude='./tests/web/node_modules' -cf - . | tar -C "$tree" -xf -
cmake -S "$tree" -B "$work/build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "the copy of the sources does not configure"; }

# try NAME FILE LINE EXPECTED: FILE (under the tree) gets LINE at its top;
# building the game must fail, naming EXPECTED; then FILE is as it was.
try() {
  local name=$1 file=$tree/$2 line=$3 expected=$4 log=$work/$1.log
  mkdir -p "$(dirname "$file")"
  [ -f "$file" ] && cp "$file" "$file.orig" || : >"$file.orig"
  { echo "$line"; cat "$file.orig"; } >"$file"
  if cmake --build "$work/build" --target valmerio_game -j"$(nproc)" >"$log" 2>&1; then
    fail "$name: the game built with '$line' in $2"
  fi
  grep -qF -- "$expected" "$log" || { tail -20 "$log"; fail "$name: the build failed without naming $expected"; }
  if [ -s "$file.orig" ]; then mv "$file.orig" "$file"; else rm -f "$file" "$file.orig"; rmdir "$(dirname "$file")" 2>/dev/null || true; fi
  echo "$name: refused"
}

try sdl game/menus/settings_screen.cpp '#include <SDL2/SDL.h>' 'game/menus/settings_screen.cpp includes <SDL2/SDL.h>'
try posix game/shell/keys.cpp '#include <unistd.h>' 'game/shell/keys.cpp includes <unistd.h>'
try backend game/menus/settings_screen.cpp '#include "backends/posix/posix_files.h"' 'includes "backends/posix/posix_files.h"'
try driver game/text/message.cpp '#include "driver/driver.h"' 'includes "driver/driver.h"'
try new_folder game/saves/saves.cpp '#include <SDL.h>' 'game/saves/saves.cpp includes <SDL.h>'
try new_folder_backend game/saves/saves.cpp '#include "backends/sdl/sdl_window.h"' 'game/saves/saves.cpp includes "backends/sdl/sdl_window.h"'

# Without the check, the compiler itself finds no backend header from game
# code: the game's include path holds the game, the formats and the platform
# interfaces only.
cmake --build "$work/build" --target valmerio_game -j"$(nproc)" >"$work/clean.log" 2>&1 ||
  { tail -20 "$work/clean.log"; fail "the game does not build from the untouched copy"; }
command=$(python3 - "$work/build/compile_commands.json" "$tree/game/menus/settings_screen.cpp" <<'PY'
import json, sys
for entry in json.load(open(sys.argv[1])):
    if entry["file"] == sys.argv[2]:
        print(entry["command"])
PY
)
[ -n "$command" ] || fail "no compile command for game/menus/settings_screen.cpp"
probe=$tree/game/menus/probe.cpp
printf '#include "backends/posix/posix_files.h"\n' >"$probe"
if (cd "$work/build" && eval "${command/$tree\/game\/menus\/settings_screen.cpp/$probe} -o $work/probe.o") >"$work/probe.log" 2>&1; then
  fail "a game source found a backend's header on its include path"
fi
grep -q "backends/posix/posix_files.h: No such file" "$work/probe.log" || { cat "$work/probe.log"; fail "the probe failed for another reason"; }
echo "include path: no backend header reachable from the game"
echo "ok"
