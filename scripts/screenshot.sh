#!/usr/bin/env bash
# Builds noisesphere and saves one frame of it as a PNG, rendered at 640x480
# on a private Xvfb from data/ (the shader pair's folder).
#
#   scripts/screenshot.sh [out.png, default build/screenshot.png] [seconds, default 3]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/screenshot.png}")
seconds=${2:-3}

scripts/setup-debian.sh xvfb xauth x11-utils imagemagick
scripts/build.sh --target noisesphere >/dev/null

source scripts/private-xvfb.sh
work=$(mktemp -d)
xvfb= app=
trap '[ -n "$app" ] && kill $app 2>/dev/null; [ -n "$xvfb" ] && kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
start_private_xvfb

(cd data && exec ../build/noisesphere) &
app=$!

# The program's window: the top-level 640x480 one (no window manager runs).
win=
for _ in $(seq 200); do
  win=$(xwininfo -root -children 2>/dev/null | awk '/ 640x480\+/ { print $1; exit }')
  [ -n "$win" ] && break
  sleep 0.05
done
[ -n "$win" ] || { echo "no window appeared" >&2; exit 1; }

sleep "$seconds"
mkdir -p "$(dirname "$out")"
import -window "$win" "$out"
echo "$out"
