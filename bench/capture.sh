#!/usr/bin/env bash
# Capture speed: the real program capturing frames against its own benchmark
# at the same size, at 640x480, 1920x1080 and 3840x2160, on a private Xvfb.
# For each size it prints the benchmark's frame rate, the capture's (frames
# over the wall time of the whole run, start-up included), their ratio, the
# frames' size on disk, the peak resident memory of a short and of the full
# capture (flat when the queue holds memory down), and whether frame 30 is the
# same file as the screenshot at its time, 0.5 s. Then one capture at
# 1920x1080 in one run against the same in 4 parts run side by side by GNU
# parallel, and whether the two folders are the same.
#
# The benchmark draws off screen with --offscreen where the program has it;
# otherwise in its window, on the private Xvfb, large enough for 3840x2160
# and without a window manager, so that the window has the size asked for.
#
#   bench/capture.sh [frames, default 600] [benchmark seconds, default 5]
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-600}
seconds=${2:-5}

scripts/setup-debian.sh tests parallel >/dev/null
scripts/build.sh --target noisesphere >/dev/null
bin=$PWD/build/noisesphere
data=$PWD/data

work=$(mktemp -d -p "$PWD/build" capture-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
source scripts/private-xvfb.sh 3840x2160x24

offscreen=()
if "$bin" --help | grep -q -- '--offscreen'; then
  offscreen=(--offscreen)
  echo "benchmark: --benchmark $seconds --offscreen"
else
  echo "benchmark: --benchmark $seconds in a window on a private 3840x2160 Xvfb (no --offscreen in this build)"
fi
echo "capture: $frames frames, --fps 60, from --time 0; llvmpipe at its default thread count, $(nproc) CPUs"
echo

# Peak resident memory (KiB) and wall seconds of a run, from GNU time.
timed() {
  /usr/bin/time -f '%M %e' -o "$work/time" "$@" || { echo "bench: failed: $*" >&2; exit 1; }
  cat "$work/time"
}

printf '| %-9s | %-15s | %-13s | %-5s | %-16s | %-22s | %-s |\n' size "benchmark fps" "capture fps" ratio \
  "frames on disk" "peak memory, short/full" "frame 30 = screenshot"
printf '|%s|%s|%s|%s|%s|%s|%s|\n' ----------- ----------------- --------------- ------- ------------------ \
  ------------------------ ----------------------
for size in 640x480 1920x1080 3840x2160; do
  bench_fps=$("$bin" --shaders "$data" --benchmark "$seconds" --size "$size" "${offscreen[@]}" |
    awk '$1 == "fps:" { print $2 }')

  short=$((frames / 4))
  rm -rf "$work/frames"
  read -r short_kib _ < <(timed "$bin" --shaders "$data" --capture "$work/frames" --frames "$short" --size "$size")
  rm -rf "$work/frames"
  read -r full_kib wall < <(timed "$bin" --shaders "$data" --capture "$work/frames" --frames "$frames" --size "$size")
  capture_fps=$(awk -v n="$frames" -v s="$wall" 'BEGIN { printf "%.1f", n / s }')
  ratio=$(awk -v c="$capture_fps" -v b="$bench_fps" 'BEGIN { printf "%.2f", c / b }')
  disk=$(du -sm "$work/frames" | cut -f1)
  per_frame=$(awk -v m="$disk" -v n="$frames" 'BEGIN { printf "%.2f", m / n }')

  "$bin" --shaders "$data" --screenshot "$work/shot.png" --time 0.5 --size "$size"
  same=no
  cmp -s "$work/shot.png" "$work/frames/frame-00030.png" && same=yes

  printf '| %-9s | %-15s | %-13s | %-5s | %-16s | %-22s | %-20s |\n' "$size" "$bench_fps" "$capture_fps" \
    "$ratio" "$disk MB, $per_frame a frame" "$((short_kib / 1024)) / $((full_kib / 1024)) MiB" "$same"
done

# One capture, one run against 4 parts side by side.
echo
size=1920x1080
rm -rf "$work/one" "$work/parts"
read -r _ one_wall < <(timed "$bin" --shaders "$data" --capture "$work/one" --frames "$frames" --size "$size")
quarter=$((frames / 4))
ranges=()
for part in 0 1 2; do
  ranges+=("$((part * quarter))-$(((part + 1) * quarter - 1))")
done
ranges+=("$((3 * quarter))-$((frames - 1))")
read -r _ parts_wall < <(timed parallel --halt now,fail=1 "$bin" --shaders "$data" --capture "$work/parts" \
  --frames "$frames" --size "$size" --frame-range {} ::: "${ranges[@]}")
same=no
diff -r -q "$work/one" "$work/parts" >/dev/null && same=yes
echo "$frames frames at $size: one run $one_wall s, 4 parts side by side (parallel) $parts_wall s;" \
  "the same files: $same"
