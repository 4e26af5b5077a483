#!/usr/bin/env bash
# Builds, for the web, the one C library the browser edition takes from
# Debian: libjpeg-turbo from Debian's own source package (the version the
# desktop's picture library links), so JPEG pictures decode to the same
# pixels in both editions. Usage: scripts/web-libs.sh OUT_DIR
set -euo pipefail
out=$(realpath -m "$1")
[ -f "$out/lib/libjpeg.a" ] && exit 0
work="$out/src"
rm -rf "$work" && mkdir -p "$work"
cd "$work"
# Debian's source for the same archive the packages come from; the deb-src
# entry is added once when there is none.
if ! apt-get source --download-only libjpeg-turbo >/dev/null 2>&1; then
  "$(dirname "$0")/../scripts/install-deps.sh" --web-sources
  apt-get source --download-only libjpeg-turbo >/dev/null
fi
dpkg-source -x libjpeg-turbo_*.dsc ljt >/dev/null 2>&1
# CMake's size checks do not work under emscripten: size_t is 4 bytes there.
emcmake cmake -S ljt -B ljt/build -DCMAKE_BUILD_TYPE=Release -DENABLE_SHARED=OFF -DWITH_SIMD=OFF \
  -DWITH_TURBOJPEG=OFF -DSIZE_T=4 >/dev/null 2>&1
cmake --build ljt/build -j"$(nproc)" --target jpeg-static >/dev/null
mkdir -p "$out/include" "$out/lib"
cp ljt/jpeglib.h ljt/jmorecfg.h ljt/jerror.h ljt/build/jconfig.h "$out/include/"
cp ljt/build/libjpeg.a "$out/lib/"
rm -rf "$work"
