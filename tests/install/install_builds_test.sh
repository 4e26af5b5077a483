#!/usr/bin/env bash
# Every build the project has, configured afresh and installed into a
# temporary prefix: no install rule names a folder outside the build and
# source trees (an unset variable once made one copy "/"), and only the
# game's own files land in the prefix. The game's build is made without
# GoogleTest and Google Benchmark, as on a player's machine.
# usage: tests/install/install_builds_test.sh SOURCE_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
app=org.valmerio.Valmerio

# The browser build: emscripten's toolchain, and the libjpeg ./web.sh built for it.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcc_dir=$(dirname "$(readlink -f "$(command -v emcc || echo /nonexistent/emcc)")")
web_jpeg=$src/build-web/deps/jpeg

# One line a build: name | configure arguments | targets built before
# installing | a command it needs | what its install may hold (a function below).
builds=(
  "game|-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON|valmerio assets||game_files"
  "fuzz|-DCMAKE_CXX_COMPILER=clang++ -DVALMERIO_FUZZ=ON|||no_files"
  "web|-DCMAKE_TOOLCHAIN_FILE=$emcc_dir/cmake/Modules/Platform/Emscripten.cmake -DVALMERIO_WEB_JPEG=$web_jpeg||emcc|no_files"
)

# The game: its folder as the build made it (without the player's files), a
# launcher, the desktop's files, the manual page and the package documents.
game_files() {  # game_files BUILD RELATIVE_PATH
  case $2 in
    bin/valmerio | lib/valmerio/installed | share/applications/$app.desktop | share/metainfo/$app.metainfo.xml | \
    share/icons/hicolor/48x48/apps/$app.png | share/icons/hicolor/128x128/apps/$app.png | \
    share/icons/hicolor/256x256/apps/$app.png | share/man/man6/valmerio.6.gz | \
    share/doc/valmerio/copyright | share/doc/valmerio/changelog.gz) return 0 ;;
    lib/valmerio/D_System | lib/valmerio/fontcfg.txt | lib/valmerio/*/.* | lib/valmerio/.*) return 1 ;;
    lib/valmerio/*) [ -e "$1/game/${2#lib/valmerio/}" ] ;;
    *) return 1 ;;
  esac
}
no_files() { return 1; }

for line in "${builds[@]}"; do
  IFS='|' read -r name args targets needs allowed <<<"$line"
  if [ -n "$needs" ] && ! command -v "$needs" >/dev/null; then
    echo "$name: skipped, $needs is not installed"
    continue
  fi
  if [ "$name" = web ] && [ ! -f "$web_jpeg/lib/libjpeg.a" ]; then
    echo "$name: skipped, ./web.sh has not built libjpeg for the web yet"
    continue
  fi
  build=$work/$name prefix=$work/$name-prefix
  # shellcheck disable=SC2086
  cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo $args >"$work/$name-configure.txt" 2>&1 ||
    fail "$name: configure: $(tail -20 "$work/$name-configure.txt")"

  # What every install rule copies, as CMake wrote it down.
  while IFS= read -r from; do
    case $from in
      "$build"/?* | "$src"/?*) ;;
      *) fail "$name: an install rule copies '$from'" ;;
    esac
  done < <(find "$build" -name cmake_install.cmake -exec grep -ho 'FILES "[^"]*"' {} + | sed 's/^FILES "//; s/"$//')

  if [ "$name" = game ]; then
    grep -q "^VALMERIO_TESTS:BOOL=OFF" "$build/CMakeCache.txt" && grep -q "^VALMERIO_BENCH:BOOL=OFF" "$build/CMakeCache.txt" ||
      fail "the tests or benchmarks are asked for without their frameworks"
  fi
  if [ -n "$targets" ]; then
    # shellcheck disable=SC2086
    cmake --build "$build" -j2 --target $targets >"$work/$name-build.txt" 2>&1 || fail "$name: build: $(tail -30 "$work/$name-build.txt")"
  fi
  cmake --install "$build" --prefix "$prefix" >"$work/$name-install.txt" 2>&1 || fail "$name: install: $(cat "$work/$name-install.txt")"

  count=0
  if [ -d "$prefix" ]; then
    while IFS= read -r f; do
      "$allowed" "$build" "$f" || fail "$name: the install put $f into the prefix"
      count=$((count + 1))
    done < <(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort)
  fi
  if [ "$allowed" = game_files ]; then
    # Everything of the game folder arrived too.
    while IFS= read -r f; do
      [ -e "$prefix/lib/valmerio/$f" ] || fail "$name: $f of the game folder was not installed"
    done < <(cd "$build/game" && find . ! -type d ! -name D_System ! -name fontcfg.txt ! -name '.*' | sed 's|^\./||')
  fi
  echo "$name: $count files installed, each the game's own"
done
