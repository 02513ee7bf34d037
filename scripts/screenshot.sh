#!/usr/bin/env bash
# Builds noisesphere and saves one frame of it as a PNG: the frame at the
# given second of its clock, drawn off screen at 640x480 from data/ (the
# shader pair's folder), on a private Xvfb so that no display is needed.
#
#   scripts/screenshot.sh [out.png, default build/screenshot.png] [seconds, default 3]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/screenshot.png}")
seconds=${2:-3}

scripts/setup-debian.sh xvfb xauth
scripts/build.sh --target noisesphere >/dev/null

source scripts/private-xvfb.sh 1024x768x24

mkdir -p "$(dirname "$out")"
(cd data && ../build/noisesphere --screenshot "$out" --time "$seconds")
echo "$out"
