#!/usr/bin/env bash
# Installs what building, running and testing noisesphere need on Debian or
# Ubuntu, and only what is missing. Further packages that one script needs
# (the benchmark's valgrind) may be named as arguments.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libglfw3-dev libsdl2-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  libstb-dev libcli11-dev nlohmann-json3-dev
  libx11-dev libxtst-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xfonts-base x11-xkb-utils x11-utils imagemagick locales
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
