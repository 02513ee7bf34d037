#!/usr/bin/env bash
# Installs what noisesphere needs on Debian or Ubuntu, and only what is
# missing: by default what building and running it need. Scripts that need
# more name it: the word "tests" adds what the test suite needs, "farm" what
# the render-farm tests need (scripts/test-farm.sh), and any other argument
# is a further package (the benchmark's valgrind, say).
#
#   scripts/setup-debian.sh [tests] [farm] [package...]
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libglfw3-dev libsdl2-dev libgl-dev libegl-dev libglu1-mesa-dev libgl1-mesa-dri libstb-dev
  libcli11-dev nlohmann-json3-dev libpng-dev libx11-dev
)
tests=(
  libgtest-dev libgmock-dev libbenchmark-dev libx11-dev libxtst-dev
  xvfb xauth xfonts-base x11-xkb-utils x11-utils imagemagick locales openbox
  clang-format shellcheck python3 dosfstools fusefat ffmpeg x264
)
farm=(parallel openssh-server openssh-client slurm-wlm munge iproute2 procps util-linux)
for arg in "$@"; do
  if [ "$arg" = tests ]; then
    packages+=("${tests[@]}")
  elif [ "$arg" = farm ]; then
    packages+=("${farm[@]}")
  else
    packages+=("$arg")
  fi
done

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
