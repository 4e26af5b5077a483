#!/usr/bin/env bash
# SIGKILL at random moments during the bonus copy, and during settings
# writes on a nearly full tmpfs, then what the files and the next start
# look like. Not part of the test command.
# usage: bench/kill_campaign.sh [RUNS_EACH] [BUILD_DIR]   (default 200 and build; build the game first)
# Each run gets a tmpfs of its own, mounted in a user and mount namespace
# (root without user namespaces: a mount namespace), so nothing is left
# mounted afterwards.
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$self")/.."
runs=${1:-200}
b=$(realpath "${2:-build}")

if [ -z "${VM_KILL_IN_NAMESPACE:-}" ]; then
  [ -x "$b/bench/valmerio_kill_target" ] || cmake --build "$b" -j"$(nproc)" --target valmerio_kill_target valmerio
  for ns in "unshare --user --map-root-user --mount" "unshare --mount"; do
    if $ns sh -c 'd=$(mktemp -d) && mount -t tmpfs -o size=16k tmpfs "$d" && umount "$d" && rmdir "$d"' 2>/dev/null; then
      VM_KILL_IN_NAMESPACE=1 exec $ns "$self" "$runs" "$b"
    fi
  done
  echo "cannot mount a tmpfs: needs unshare (util-linux) with user namespaces, or root" >&2
  exit 2
fi

driver=$b/bench/valmerio_kill_target
exe=$b/game/valmerio
assets=$b/game
work=$(mktemp -d)
trap 'umount -q "$work/disk" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/disk"

# A game folder on a fresh tmpfs of $1 KiB: the assets linked in, the
# settings files given in $2 (a folder) copied.
fresh() {
  umount -q "$work/disk" 2>/dev/null || true
  mount -t tmpfs -o "size=${1}k" tmpfs "$work/disk"
  for d in graphic charact font midi se voice; do ln -s "$assets/$d" "$work/disk/$d"; done
  cp "$2/D_System" "$2/fontcfg.txt" "$work/disk/"
}

# Fills the tmpfs until $1 pages are left.
fill() {
  [ "$1" -gt 0 ] && dd if=/dev/zero of="$work/disk/reserve" bs=4096 count="$1" 2>/dev/null
  dd if=/dev/zero of="$work/disk/filler" bs=4096 2>/dev/null || true
  rm -f "$work/disk/reserve"
}

# Starts the driver, waits until the game has started, kills it 0 to 39 ms
# later. Prints how many passes or writes it had finished.
killSoon() {
  "$driver" "$@" >"$work/out" 2>"$work/err" &
  local pid=$! i
  for i in $(seq 2000); do grep -q ready "$work/out" && break; sleep 0.005; done
  sleep "0.0$(printf '%02d' $((RANDOM % 40)))"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  tail -n +2 "$work/out" | wc -l
}

temps() { find "$1" -maxdepth 1 -name '.*.tmp*' | wc -l; }

# The settings of three writes in turn, as the driver writes them; the
# files before the first write are the third set.
variants=$work/variants
mkdir -p "$variants/start"
printf ' "\r\n !\r\n !\r\n' >"$variants/start/D_System"
: >"$variants/start/fontcfg.txt"
for n in 1 2 3; do
  fresh 4096 "$variants/start"
  "$driver" settings "$work/disk" "$n" >/dev/null 2>&1
  mkdir -p "$variants/$(( (n - 1) % 3 ))"
  cp "$work/disk/D_System" "$work/disk/fontcfg.txt" "$variants/$(( (n - 1) % 3 ))/"
done
isVariant() {  # $1: file name
  local v
  for v in 0 1 2; do cmp -s "$work/disk/$1" "$variants/$v/$1" && return 0; done
  return 1
}

echo "== The bonus copy killed at a random moment, $runs runs"
bad=0 leftTemps=0 staleTemps=0 missing=0 passes=0 nextBad=0
for r in $(seq "$runs"); do
  fresh 65536 "$variants/2"
  mkdir "$work/disk/stick"
  passes=$(( passes + $(killSoon bonus "$work/disk" "$work/disk/stick") ))
  present=0
  for n in $(seq 18); do
    f=$work/disk/stick/Captive$n.png
    [ -e "$f" ] || continue
    present=$((present + 1))
    cmp -s "$f" "$assets/graphic/omake/Captive$n.dsz" || { bad=$((bad + 1)); echo "run $r: Captive$n.png differs from its source"; }
  done
  [ "$present" -lt 18 ] && missing=$((missing + 1))
  [ "$(temps "$work/disk/stick")" -gt 0 ] && leftTemps=$((leftTemps + 1))
  # The next start reads the settings and copies all eighteen again.
  if ! "$driver" bonus "$work/disk" "$work/disk/stick" 1 >"$work/out" 2>&1 || ! grep -q "settings read" "$work/out"; then
    nextBad=$((nextBad + 1)); echo "run $r: the next start failed: $(cat "$work/out")"
  fi
  for n in $(seq 18); do
    cmp -s "$work/disk/stick/Captive$n.png" "$assets/graphic/omake/Captive$n.dsz" || { nextBad=$((nextBad + 1)); echo "run $r: Captive$n.png wrong after the next copy"; }
  done
  [ "$(temps "$work/disk/stick")" -gt 0 ] && staleTemps=$((staleTemps + 1))
done
echo "runs $runs, copy passes finished before the kill $passes, runs killed between a picture's delete and its rename $missing,"
echo "runs that left a temporary file $leftTemps (still there after the next copy: $staleTemps), CaptiveN.png not identical to its source $bad,"
echo "next starts that went wrong $nextBad"

echo
echo "== Settings writes killed at a random moment on a nearly full tmpfs (one page free), $runs runs"
torn=0 leftTemps=0 staleTemps=0 writes=0 failed=0 nextBad=0
for r in $(seq "$runs"); do
  fresh 256 "$variants/2"
  fill 1
  writes=$(( writes + $(killSoon settings "$work/disk") ))
  grep -q "Cannot write" "$work/err" && { failed=$((failed + 1)); echo "run $r: $(cat "$work/err")"; }
  for f in D_System fontcfg.txt; do
    isVariant "$f" || { torn=$((torn + 1)); echo "run $r: $f is no whole settings file ($(wc -c <"$work/disk/$f") bytes)"; }
  done
  [ "$(temps "$work/disk")" -gt 0 ] && leftTemps=$((leftTemps + 1))
  # The next start reads both files and goes to the title.
  printf 'at 500 quit\n' >"$work/next.txt"
  if ! "$exe" --headless --script "$work/next.txt" --game-dir "$work/disk" --trace "$work/trace" 2>"$work/err" ||
     ! grep -q "startup settings read" "$work/trace" || ! grep -q "scene 1" "$work/trace"; then
    nextBad=$((nextBad + 1)); echo "run $r: the next start did not read the settings: $(cat "$work/err")"
  fi
  [ "$(temps "$work/disk")" -gt 0 ] && staleTemps=$((staleTemps + 1))
done
echo "runs $runs, writes finished before the kill $writes, writes that failed $failed,"
echo "runs that left a temporary file $leftTemps (still there after the next start: $staleTemps), settings files not whole $torn,"
echo "next starts that fell back $nextBad"
