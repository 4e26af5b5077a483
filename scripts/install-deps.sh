#!/usr/bin/env bash
# Installs the Debian 12 packages of one or more sets, when any is missing.
# Uses sudo for apt-get when not run as root.
#   scripts/install-deps.sh --player   what building and playing the game needs
#   scripts/install-deps.sh --web      that, and what builds the browser edition
#   scripts/install-deps.sh --tests    all of that, and the test bench (a browser among it)
#   scripts/install-deps.sh --list --tests   prints the packages, installs nothing
set -euo pipefail

# One line a set: "@name" takes in another set.
declare -A sets=(
  [player]="build-essential cmake pkg-config libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libx11-dev
            libfreetype-dev libfontconfig-dev libfluidsynth-dev zlib1g-dev
            fonts-ipafont-gothic fonts-ipafont-mincho fonts-mplus timgm6mb-soundfont"
  [web]="@player emscripten node-acorn libstb-dev opus-tools ffmpeg dpkg-dev python3"
  [npm]="npm"
  [tests]="@player @web chromium firefox-esr webkit2gtk-driver gstreamer1.0-plugins-base gstreamer1.0-plugins-good
           googletest libgtest-dev libbenchmark-dev clang xvfb xdotool x11-utils imagemagick openbox icewm
           desktop-file-utils appstream dpkg-dev lintian time mecab mecab-ipadic-utf8 pulseaudio"
)

usage() {
  echo "usage: scripts/install-deps.sh [--list] --SET... (sets: ${!sets[*]})" >&2
  exit 2
}

declare -A seen=()
packages=()
add_set() {
  local name=$1 item
  [ -n "${sets[$name]+x}" ] || { echo "install-deps.sh: no package set '$name'" >&2; usage; }
  [ -z "${seen[@$name]+x}" ] || return 0
  seen[@$name]=1
  for item in ${sets[$name]}; do
    if [[ $item == @* ]]; then add_set "${item#@}"
    elif [ -z "${seen[$item]+x}" ]; then seen[$item]=1; packages+=("$item")
    fi
  done
}

list=false
for arg in "$@"; do
  case $arg in
    --list) list=true ;;
    --?*) add_set "${arg#--}" ;;
    *) usage ;;
  esac
done
[ ${#packages[@]} -gt 0 ] || usage
if $list; then printf '%s\n' "${packages[@]}"; exit 0; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
