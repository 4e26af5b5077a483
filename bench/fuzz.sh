#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan and UBSan) and runs each
# file reader of the game on them.
# usage: bench/fuzz.sh [SECONDS_EACH]        each fuzzer for a while (the test command runs 5)
#        bench/fuzz.sh --runs N [--jobs J]   a campaign: N inputs for each fuzzer, in J processes
#                                            side by side (default: one per core), then for each
#                                            reader its inputs, speed, coverage and findings
# Seeds: the generated game's own files (build/game, when it has been built)
# and the hand-made edge files in tests/fuzz/seeds/. Every file a fuzzer
# trips over is copied into tests/fuzz/regressions/<fuzzer>/, which the test
# suite replays (tests/fuzz/replay_test.cpp), and counted by its kind: a
# crash (a fault, a failed check, undefined behaviour), a leak, a slow input
# (past -timeout, or the slowest of the run past 10 s) or memory past the limit.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
secs=300 runs=0 jobs=$(nproc)
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    [0-9]*) secs=$1; shift ;;
    *) echo "usage: bench/fuzz.sh [SECONDS_EACH] | --runs N [--jobs J]" >&2; exit 2 ;;
  esac
done

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DVALMERIO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(nproc)" >/dev/null

# An undefined behaviour is a finding like a crash, not a line in a log.
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=allocator_may_return_null=1
# -timeout: an input that takes this long is a finding, not a hang of the run.
# A feature counts as rare until it has been hit 32 times: the readers are
# small, and keeping the entropic schedule's bookkeeping for the default 255
# hits took half of each run.
common=(-timeout=30 -rss_limit_mb=4096 -max_len=65536 -entropic_feature_frequency_threshold=32)

# The game's files for each fuzzer, under build-fuzz/assets/<fuzzer>.
game=build/game
seedAssets() {
  local name=$1 dir=build-fuzz/assets/$1
  rm -rf "$dir" && mkdir -p "$dir"
  [ -d "$game" ] || return 0
  case $name in
    fuzz_picture) find "$game/charact" "$game/graphic" -type f -size -65537c -exec cp {} "$dir/" \; ;;
    fuzz_smf_length) cp "$game"/midi/*.dsm "$dir/" 2>/dev/null || true ;;
    fuzz_glyph_table) cp "$game/font/word_t" "$dir/" 2>/dev/null || true ;;
  esac
}

# findings NAME MARKER: the files the fuzzer NAME wrote since MARKER, each
# copied among the regression files; prints how many, of each kind, and
# where they went.
findings() {
  local name=$1 marker=$2 f base
  local dest=$root/tests/fuzz/regressions/$name crash=0 leak=0 slow=0 oom=0 files=()
  while IFS= read -r f; do
    base=$(basename "$f")
    case $base in
      leak-*) leak=$((leak + 1)) ;;
      timeout-* | slow-unit-*) slow=$((slow + 1)) ;;
      oom-*) oom=$((oom + 1)) ;;
      *) crash=$((crash + 1)) ;;
    esac
    mkdir -p "$dest"
    cp -n "$f" "$dest/$base"
    files+=("tests/fuzz/regressions/$name/$base")
  done < <(find "$root/build-fuzz/findings/$name" -type f -newer "$marker" | sort)
  echo "${#files[@]} (crashes $crash, leaks $leak, slow $slow, out of memory $oom)${files[*]:+: ${files[*]}}"
}

status=0
report=()
for t in build-fuzz/tests/fuzz/fuzz_*; do
  [ -x "$t" ] || continue
  name=$(basename "$t")
  corpus=$root/build-fuzz/corpus/$name
  mkdir -p "$corpus"
  seedAssets "$name"
  inputs=("$corpus" "$root/build-fuzz/assets/$name")
  for d in seeds regressions; do [ -d "tests/fuzz/$d/$name" ] && inputs+=("$root/tests/fuzz/$d/$name"); done
  dict=()
  [ "$name" = fuzz_settings ] && dict=(-dict="$root/tests/fuzz/settings.dict")
  artifacts=$root/build-fuzz/findings/$name
  mkdir -p "$artifacts"
  if [ "$runs" -eq 0 ]; then
    echo "== $name ($secs s)"
    marker=$root/build-fuzz/$name.started && touch "$marker"
    if ! "$root/$t" -max_total_time="$secs" "${common[@]}" "${dict[@]}" -artifact_prefix="$artifacts/" \
         "${inputs[@]}" 2>"build-fuzz/$name.log"; then
      echo "FAILED: see build-fuzz/$name.log; findings $(findings "$name" "$marker")"; status=1
    else
      grep -E '^Done' "build-fuzz/$name.log" || true
    fi
    continue
  fi

  # The campaign: J processes, each its share of the inputs, one corpus.
  logs=$root/build-fuzz/campaign/$name
  rm -rf "$logs" && mkdir -p "$logs"
  each=$(( (runs + jobs - 1) / jobs ))
  echo "== $name: $jobs x $each inputs"
  start=$(date +%s.%N)
  marker=$logs/started && touch "$marker"
  ( cd "$logs" && "$root/$t" -runs="$each" -jobs="$jobs" -workers="$jobs" "${common[@]}" "${dict[@]}" \
      -artifact_prefix="$artifacts/" "${inputs[@]}" >/dev/null 2>&1 ) || true
  wall=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
  done_runs=$(cat "$logs"/fuzz-*.log | awk '/^Done [0-9]+ runs/ { n += $2 } END { print n + 0 }')
  crashed=$(grep -lE 'ERROR: (libFuzzer|AddressSanitizer|UndefinedBehaviorSanitizer|LeakSanitizer)|runtime error:|==ABORTING|fuzz_[a-z_]+: ' \
    "$logs"/fuzz-*.log 2>/dev/null | wc -l || true)
  # Coverage of the whole corpus the campaign left: one pass over it.
  final=$("$root/$t" -runs=0 "${common[@]}" "$corpus" 2>&1 | grep -E 'INITED' | tail -1 || true)
  cov=$(echo "$final" | sed -nE 's/.*cov: ([0-9]+).*/\1/p')
  ft=$(echo "$final" | sed -nE 's/.*ft: ([0-9]+).*/\1/p')
  corp=$(echo "$final" | sed -nE 's/.*corp: ([0-9]+).*/\1/p')
  found=$(findings "$name" "$marker")
  rate=$(awk -v n="$done_runs" -v s="$wall" -v j="$jobs" 'BEGIN { printf "%d", (s > 0 ? n / s / j : 0) }')
  line="$name: $done_runs inputs in $wall s ($rate a second a process), cov ${cov:-?}, features ${ft:-?}, corpus ${corp:-?}, jobs stopped by a fault $crashed, findings $found"
  echo "$line"
  report+=("$line")
  if [ "${found%% *}" -gt 0 ] || [ "$crashed" -gt 0 ] || [ "$done_runs" -lt "$runs" ]; then
    echo "FAILED: see $logs"; status=1
  fi
done
if [ "$runs" -gt 0 ]; then
  echo
  echo "== Campaign of $runs inputs a reader"
  printf '%s\n' "${report[@]}"
fi
exit $status
