#!/usr/bin/env bash
# Builds the browser edition into build-web/site/ (a static folder: any
# static host serves it as it is) and serves it on this machine.
#   ./web.sh            build, then serve at http://127.0.0.1:PORT/ (Ctrl+C ends it)
#   ./web.sh --build    only build
#   ./web.sh --port N   serve on port N (default 8731)
set -euo pipefail
cd "$(dirname "$0")"
serve=1 port=8731
while [ $# -gt 0 ]; do
  case "$1" in
    --build) serve=0 ;;
    --port) port="$2"; shift ;;
    *) echo "usage: ./web.sh [--build] [--port N]" >&2; exit 2 ;;
  esac
  shift
done

scripts/install-deps.sh --web
# Debian's emscripten runs on Debian's node modules (acorn among them).
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# The host build makes the game folder, and of it the packs, the glyphs and the rendered tunes.
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build -j"$(nproc)" --target assets web_assets web_names
mkdir -p build-web/extra
build/tools/web_assets build/game . build-web/extra >/dev/null
build/tools/web_names build-web/extra/names.js

# The game and formats libraries, as they are, behind the web backend.
scripts/web-libs.sh build-web/deps/jpeg
if [ ! -f build-web/wasm/CMakeCache.txt ]; then
  emcmake cmake -S . -B build-web/wasm -DCMAKE_BUILD_TYPE=Release -DVALMERIO_WEB_JPEG="$PWD/build-web/deps/jpeg" >/dev/null
fi
cmake --build build-web/wasm -j"$(nproc)"

python3 tools/web/make_site.py --extra build-web/extra --wasm build-web/wasm/backends/web \
  --page backends/web/site --icon build/icons/128x128/apps/org.valmerio.Valmerio.png \
  --app-icon build/icons/256x256/apps/org.valmerio.Valmerio.png --out build-web/site

[ "$serve" = 1 ] || exit 0
echo "The game: http://127.0.0.1:$port/  (Ctrl+C ends the server)"
exec python3 -m http.server --bind 127.0.0.1 --directory build-web/site "$port"
