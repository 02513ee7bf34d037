#!/usr/bin/env bash
# A screenshot drawn without a window system (--headless, EGL) against the
# same drawn through the hidden window on a private Xvfb: the whole process's
# wall time, the two alternating run by run so that both meet the same load,
# at 640x480 and 1920x1080; the median and the range of each, and whether
# the two pictures are the same file.
#
#   bench/headless.sh [runs of each, default 9]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-9}
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "usage: bench/headless.sh [runs]" >&2; exit 2; }

scripts/setup-debian.sh tests >/dev/null
scripts/build.sh --target noisesphere >/dev/null
bin=$PWD/build/noisesphere
data=$PWD/data

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source scripts/private-xvfb.sh 1024x768x24

source bench/wall-time.sh

# seconds OUT ARGS...: the wall time of one screenshot run, in seconds.
seconds() {
  local out=$1
  shift
  wall_seconds "$bin" --shaders "$data" --screenshot "$out" --time 3 "$@"
}

echo "screenshot at --time 3, $runs runs of each, alternating; $(nproc) CPUs"
for size in 640x480 1920x1080; do
  : >"$work/window" && : >"$work/egl"
  for _ in $(seq "$runs"); do
    seconds "$work/window.png" --size "$size" >>"$work/window"
    seconds "$work/egl.png" --size "$size" --headless >>"$work/egl"
  done
  same=no
  cmp -s "$work/window.png" "$work/egl.png" && same=yes
  printf '%-9s  hidden window: %s   EGL: %s   the same file: %s\n' "$size" \
    "$(summary "$work/window")" "$(summary "$work/egl")" "$same"
done
