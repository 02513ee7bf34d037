#!/usr/bin/env bash
# Capture speed: the real program capturing frames against its own benchmark
# at the same size, at 640x480, 1920x1080 and 3840x2160, on a private Xvfb.
# Other work on the machine moves both rates, so the two are measured side by
# side, alternating: benchmark, capture, benchmark, capture, ... ROUNDS
# captures, each against the mean of the benchmarks either side of it. For
# each size it prints the load, the benchmark's frame rates, the capture's
# (frames over the wall time of the whole run, start-up included), each
# round's ratio and their median, the frames' size on disk, the peak resident
# memory of a capture of 150 frames and of 1200 (flat when the queue holds
# memory down), and whether frame 30 is the same file as the screenshot at
# its time, 0.5 s. Then one capture at 1920x1080 in one run against the same
# in 4 parts run side by side by GNU parallel, and whether the two folders
# are the same.
#
# The benchmark draws off screen with --offscreen where the program has it;
# otherwise in its window, on the private Xvfb, large enough for 3840x2160
# and without a window manager, so that the window has the size asked for.
#
#   bench/capture.sh [frames, default 600] [benchmark seconds, default 5] [rounds, default 3]
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-600}
seconds=${2:-5}
rounds=${3:-3}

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
echo "$rounds rounds a size, alternating with the benchmark"
echo

# Peak resident memory (KiB) and wall seconds of a run, from GNU time.
timed() {
  /usr/bin/time -f '%M %e' -o "$work/time" "$@" || { echo "bench: failed: $*" >&2; exit 1; }
  cat "$work/time"
}

benchmark_fps() {
  "$bin" --shaders "$data" --benchmark "$seconds" --size "$1" "${offscreen[@]}" | awk '$1 == "fps:" { print $2 }'
}

load() {
  uptime | sed 's/.*load average: *//; s/,.*//'
}

median() {
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

table=$work/table
printf '| %-9s | %-10s | %-15s | %-13s | %-20s | %-16s | %-24s | %-s |\n' size load "benchmark fps" "capture fps" \
  "ratio (median)" "frames on disk" "peak memory, 150/1200" "frame 30 = screenshot" >"$table"
printf '|%s|%s|%s|%s|%s|%s|%s|%s|\n' ----------- ------------ ----------------- --------------- \
  ---------------------- ------------------ -------------------------- ---------------------- >>"$table"
for size in 640x480 1920x1080 3840x2160; do
  load_start=$(load)
  before=$(benchmark_fps "$size")
  bench_all=$before capture_all='' ratios=''
  for _ in $(seq "$rounds"); do
    rm -rf "$work/frames"
    read -r _ wall < <(timed "$bin" --shaders "$data" --capture "$work/frames" --frames "$frames" --size "$size")
    after=$(benchmark_fps "$size")
    capture_fps=$(awk -v n="$frames" -v s="$wall" 'BEGIN { printf "%.1f", n / s }')
    ratios+="$(awk -v c="$capture_fps" -v a="$before" -v b="$after" 'BEGIN { printf "%.2f", 2 * c / (a + b) }') "
    bench_all+=" $after" capture_all+="$capture_fps "
    before=$after
  done
  ratio=$(tr ' ' '\n' <<<"$ratios" | grep . | median)
  disk=$(du -sm "$work/frames" | cut -f1)
  per_frame=$(awk -v m="$disk" -v n="$frames" 'BEGIN { printf "%.2f", m / n }')

  rm -rf "$work/frames"
  read -r short_kib _ < <(timed "$bin" --shaders "$data" --capture "$work/frames" --frames 150 --size "$size")
  rm -rf "$work/frames"
  read -r full_kib _ < <(timed "$bin" --shaders "$data" --capture "$work/frames" --frames 1200 --size "$size")

  "$bin" --shaders "$data" --screenshot "$work/shot.png" --time 0.5 --size "$size"
  same=no
  cmp -s "$work/shot.png" "$work/frames/frame-00030.png" && same=yes

  printf '| %-9s | %-10s | %-15s | %-13s | %-20s | %-16s | %-24s | %-20s |\n' "$size" "$load_start to $(load)" \
    "$bench_all" "${capture_all% }" "${ratios% } ($ratio)" "$per_frame MB a frame" \
    "$((short_kib / 1024)) / $((full_kib / 1024)) MiB" "$same" >>"$table"
done
cat "$table"
rm -rf "$work/frames"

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
