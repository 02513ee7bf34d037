#!/usr/bin/env bash
# Picture report of the real program: frames saved by its own --screenshot
# (drawn without a window system, the window's frame pixel for pixel) at a
# fixed clock, at 320x240, 640x480, 1280x960, 1920x1080 and 3840x2160, and for
# each size:
#   - sparkle: ours at the clock t and at t + 1/60 s, the first warped onto
#     the second by undoing the sphere's spin between them; the share of the
#     sphere's pixels inside 0.95 of its radius that change by more than 64
#     and by more than 32 of 255 in some channel;
#   - the veins: from the glow pair (ours drawing its glow alone), the share
#     of the sphere where they glow brightly (red above 1/2) and white hot
#     (blue above 1/2), and the mean glow;
#   - the octaves: from the octave pairs (ours painting its octaves'
#     weights), for each of octaves 2 to 7 the share of the sphere where it
#     is drawn, its mean weight there, and its weight at the sphere's middle.
# The glow and octave pairs are made from ours by the build (bench/pairs/).
#
#   bench/picture.sh [clock in seconds, default 10] [crops.png]
#
# Given crops.png, it also saves the middle of the sphere at 640x480 and at
# 1920x1080 side by side at equal scale (the smaller one enlarged 2.25 times,
# pixel for pixel), from the frames at the clock.
set -euo pipefail
cd "$(dirname "$0")/.."
clock=${1:-10}
crops=${2:+$(realpath -m "$2")}

scripts/build.sh >/dev/null

bin=$PWD/build/noisesphere
stats=$PWD/build/bench/picture_stats
pairs=$PWD/build/bench/pairs
declare -A pairdir=([ours]=$PWD/data [glow]=$pairs/glow [octaves-2-4]=$pairs/octaves-2-4
                    [octaves-5-7]=$pairs/octaves-5-7)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# frame PAIR SIZE CLOCK OUT: the program's frame with PAIR at SIZE at the
# clock CLOCK, saved to OUT (binary PPM, as picture_stats reads it).
frame() {
  local pair=$1 size=$2 at=$3 out=$4
  if ! timeout -k 5 60 "$bin" --headless --shaders "${pairdir[$pair]}" --screenshot "$work/frame.png" \
    --time "$at" --size "$size" </dev/null >/dev/null 2>"$work/log"; then
    echo "picture: the pair '$pair' gave no $size frame at clock $at" >&2
    tail -n 5 "$work/log" >&2
    exit 1
  fi
  convert "$work/frame.png" "$out"
}

later=$(awk -v t="$clock" 'BEGIN{printf "%.9f", t + 1 / 60}')
sizes=(320x240 640x480 1280x960 1920x1080 3840x2160)
picture="" octaves=""
for size in "${sizes[@]}"; do
  frame ours "$size" "$clock" "$work/ours-$size.ppm"
  frame ours "$size" "$later" "$work/later.ppm"
  frame glow "$size" "$clock" "$work/glow.ppm"
  frame octaves-2-4 "$size" "$clock" "$work/octaves-2.ppm"
  frame octaves-5-7 "$size" "$clock" "$work/octaves-5.ppm"
  read -r _ pixels _ over64 _ over32 < <("$stats" sparkle "$work/ours-$size.ppm" "$work/later.ppm" "$clock" "$later")
  read -r _ bright _ white _ glow < <("$stats" glow "$work/glow.ppm")
  picture+=$(awk -v s="$size" -v n="$pixels" -v a="$over64" -v b="$over32" -v v="$bright" -v w="$white" \
    -v g="$glow" 'BEGIN{printf "  %-10s %8d %9.3f%% %9.3f%% %9.2f%% %9.2f%% %9.4f\\n",
      s, n, 100 * a / n, 100 * b / n, 100 * v, 100 * w, g}')
  octaves+=$({ "$stats" octaves "$work/octaves-2.ppm" 2; "$stats" octaves "$work/octaves-5.ppm" 5; } |
    awk -v s="$size" 'BEGIN{printf "  %-10s", s}
      {printf " %6.1f%% %4.2f %4.2f", 100 * $4, ($4 > 0 ? $8 / $4 : 0), $10} END{printf "\\n"}')
done

echo "Picture at the clock $clock s, sparkle against $later s"
echo "  (sparkle: the sphere's pixels inside 0.95 of its radius that change by more than 64 or 32 of 255;"
echo "   veins: the sphere's share glowing brightly or white hot; glow: its mean over the sphere)"
printf '  %-10s %8s %10s %10s %10s %10s %9s\n' size pixels "sparkle>64" "sparkle>32" veins "white-hot" glow
printf '%b' "$picture"
echo
echo "Octaves 2 to 7: the share of the sphere where each is drawn, its mean weight there and its weight at the middle"
printf '  %-10s' size
for o in 2 3 4 5 6 7; do printf ' %17s' "octave $o"; done
echo
printf '%b' "$octaves"

if [ -n "$crops" ]; then
  # The middle of the sphere: 144 pixels square at 640x480, the same part of
  # the sphere at 1920x1080 (324 pixels square), 8 pixels apart.
  convert "$work/ours-640x480.ppm" -crop 144x144+248+168 +repage -filter point -resize 225% "$work/small.png"
  convert "$work/ours-1920x1080.ppm" -crop 324x324+798+378 +repage "$work/large.png"
  mkdir -p "$(dirname "$crops")"
  convert "$work/small.png" -size 8x324 xc:white "$work/large.png" +append +repage "$crops"
  echo "crops: $crops"
fi
