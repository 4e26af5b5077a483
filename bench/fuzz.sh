#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while.
# usage: bench/fuzz.sh [SECONDS_EACH]   (CI runs them for a few seconds each)
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-300}
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DVALMERIO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(nproc)" >/dev/null
corpus=build-fuzz/corpus
mkdir -p "$corpus"
status=0
for t in build-fuzz/tests/fuzz/fuzz_*; do
  [ -x "$t" ] || continue
  name=$(basename "$t")
  mkdir -p "$corpus/$name"
  # Seed each fuzzer with the game's own files where they exist.
  case $name in
    fuzz_picture) cp build/game/charact/*.dsg "$corpus/$name/" 2>/dev/null || true ;;
    fuzz_smf_length) cp build/game/midi/*.dsm "$corpus/$name/" 2>/dev/null || true ;;
    fuzz_glyph_table) cp build/game/font/word_t "$corpus/$name/" 2>/dev/null || true ;;
  esac
  echo "== $name ($secs s)"
  # -timeout: an input that takes this long is a finding, not a hang of the run.
  if ! ASAN_OPTIONS=allocator_may_return_null=1 "$t" -max_total_time="$secs" -timeout=30 -rss_limit_mb=4096 -max_len=65536 \
       -artifact_prefix="build-fuzz/$name-" "$corpus/$name" 2>"build-fuzz/$name.log"; then
    echo "FAILED: see build-fuzz/$name.log"; status=1
  else
    grep -E '^Done' "build-fuzz/$name.log" || true
  fi
done
exit $status
