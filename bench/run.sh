#!/usr/bin/env bash
# Frame-cost benchmark of the real program on a private Xvfb.
#
# Runs noisesphere in working directories holding different shader pairs, with
# the frame probe preloaded (tests/support/probe), and prints:
#   - for ours (data/), the floor and the peer (both made from ours by the
#     build, in build/bench/pairs/) at 640x480: each pair's median frame rate,
#     CPU time per frame (all of the driver's threads; steadier than the rate
#     on a shared machine) and start-up time (process start to first frame
#     shown), alternating between the pairs, once with llvmpipe on two threads
#     pinned to two CPUs and once at its default thread count;
#   - ours against the floor at 1280x960 and 1920x1080 (the window resized);
#   - the instructions a frame runs in llvmpipe's generated code, counted
#     under valgrind, at 640x480 and 1920x1080: a figure that does not move
#     with the machine's load.
#
#   bench/run.sh [seconds per run, default 6] [rounds, default 3]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-6}
rounds=${2:-3}

scripts/setup-debian.sh tests valgrind
scripts/build.sh >/dev/null

probe=$PWD/build/tests/support/probe/libframe_probe.so
bin=$PWD/build/noisesphere
declare -A pairdir=([ours]=$PWD/data [floor]=$PWD/build/bench/pairs/floor [peer]=$PWD/build/bench/pairs/peer)
for p in ours floor peer; do
  [ -f "${pairdir[$p]}/Tessaglowtest5.frag" ] || { echo "missing pair: ${pairdir[$p]}" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source scripts/private-xvfb.sh 1920x1200x24

# A pair whose shaders do not build stops the program at its warning box,
# which nobody answers here: every run is bounded, and a run that fails says
# which pair it ran.
failed() {
  local pair=$1 why=$2 log=$3
  {
    echo "bench: the pair '$pair' (${pairdir[$pair]}) failed: $why"
    [ -s "$log" ] && tail -n 5 "$log"
    echo "bench: the shader_pair_test test builds every benchmark pair and shows the compile log"
  } >&2
  exit 1
}

# launch PAIR REPORT LIMIT [VAR=VALUE...] -- [COMMAND...]: runs the program,
# or COMMAND with the program as its last argument, in the pair's folder.
launch() {
  local pair=$1 report=$2 limit=$3 status=0
  shift 3
  local -a env=(LD_PRELOAD="$probe" PROBE_REPORT="$report")
  while [ "$1" != -- ]; do env+=("$1"); shift; done
  shift
  rm -f "$report"
  (cd "${pairdir[$pair]}" && timeout -k 5 "$limit" env "${env[@]}" "$@" "$bin" </dev/null >/dev/null 2>"$report.log") ||
    status=$?
  [ "$status" -eq 124 ] && failed "$pair" "no end after ${limit}s" "$report.log"
  [ "$status" -eq 0 ] || failed "$pair" "exit status $status" "$report.log"
  [ -s "$report" ] || failed "$pair" "no report from the frame probe" "$report.log"
}

# shown REPORT: the size the program drew at, as WxH.
shown() {
  awk -F= '$1=="width"{w=$2} $1=="height"{h=$2} END{print w "x" h}' "$1"
}

# run PAIR THREADS SIZE -> prints "fps startup cpu-ms-per-frame"
run() {
  local pair=$1 threads=$2 size=$3 report="$work/report-$1" pin=()
  local -a env=(PROBE_WARMUP=30 PROBE_SECONDS="$seconds" PROBE_LAUNCHED_AT="$(date +%s.%N)")
  [ "$size" != 640x480 ] && env+=(PROBE_SIZE="$size")
  if [ "$threads" != default ]; then
    env+=(LP_NUM_THREADS="$threads")
    pin=(taskset -c "0-$((threads - 1))")
  fi
  launch "$pair" "$report" $((seconds + 60)) "${env[@]}" -- "${pin[@]}"
  [ "$(shown "$report")" = "$size" ] || failed "$pair" "drew at $(shown "$report") instead of $size" "$report.log"
  awk -F= '$1=="fps"{f=$2} $1=="startup_seconds"{s=$2} $1=="cpu_ms_per_frame"{c=$2} END{print f, s, c}' "$report"
}

median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR]=$1} END{print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

# timings THREADS SIZE PAIR...: alternating rounds, one table.
timings() {
  local threads=$1 size=$2
  shift 2
  local -a order=("$@")
  local -A fps=() startup=() cpu=() med=() mcpu=()
  local p f s c
  for _ in $(seq "$rounds"); do
    for p in "${order[@]}"; do
      run "$p" "$threads" "$size" >"$work/run"
      read -r f s c <"$work/run"
      fps[$p]+="$f "
      startup[$p]+="$s "
      cpu[$p]+="$c "
    done
  done
  echo "$size, llvmpipe threads: $threads ($rounds rounds of ${seconds}s each, alternating)"
  printf '  %-6s %10s %14s %12s   %s\n' pair "median fps" "cpu ms/frame" "start-up ms" "runs (fps)"
  for p in "${order[@]}"; do
    med[$p]=$(median <<<"${fps[$p]}")
    mcpu[$p]=$(median <<<"${cpu[$p]}")
    printf '  %-6s %10.1f %14.3f %12.0f   %s\n' "$p" "${med[$p]}" "${mcpu[$p]}" \
      "$(median <<<"${startup[$p]}" | awk '{print $1 * 1000}')" "${fps[$p]}"
  done
  # Speed by CPU cost: the other pair's CPU time per frame over ours.
  local ratios="" rates=""
  for p in "${order[@]:1}"; do
    rates+=$(awk -v o="${med[ours]}" -v x="${med[$p]}" -v p="$p" 'BEGIN{printf "   ours/%s %.2f", p, o/x}')
    ratios+=$(awk -v o="${mcpu[ours]}" -v x="${mcpu[$p]}" -v p="$p" 'BEGIN{printf "   ours/%s %.2f", p, x/o}')
  done
  echo "  by frame rate:  $rates"
  echo "  by CPU per frame:$ratios"
  echo
}

# Instructions a frame runs in llvmpipe's generated code: the code that lies
# in no mapped object, as callgrind attributes it. The clock is fixed, so
# every frame draws the same picture; two runs of different lengths, and the
# difference over the frames between them cancels start-up and shutdown.
count_frames=(2 6)
jit_instructions() {
  local pair=$1 frames=$2 size=$3 out="$work/callgrind-$1-$2-$3" report="$work/report-vg-$1-$2-$3"
  launch "$pair" "$report" 1200 \
    PROBE_WARMUP=2 PROBE_FRAMES="$frames" PROBE_CLOCK=10 PROBE_SIZE="$size" LP_NUM_THREADS=2 -- \
    valgrind --tool=callgrind --callgrind-out-file="$out" --dump-instr=no \
    --compress-strings=no --compress-pos=no
  [ "$(shown "$report")" = "$size" ] || failed "$pair" "drew at $(shown "$report") instead of $size" "$report.log"
  # Exclusive cost lines only: the line after calls= is a call's inclusive cost.
  awk '/^ob=/ { ob = substr($0, 4); next }
       /^calls=/ { call = 1; next }
       /^[0-9]/ { if (call) call = 0; else if (ob == "???") n += $2 }
       END { printf "%.0f\n", n }' "$out"
}

# instructions SIZE PAIR...: ours first.
instructions() {
  local size=$1
  shift
  local -a order=("$@")
  local -A per=()
  local p n pids=()
  # The runs are single-threaded under valgrind: run them side by side.
  for p in "${order[@]}"; do
    for n in "${count_frames[@]}"; do
      jit_instructions "$p" "$n" "$size" >"$work/ir-$p-$n-$size" &
      pids+=($!)
    done
  done
  for pid in "${pids[@]}"; do wait "$pid" || exit 1; done
  local span=$((count_frames[1] - count_frames[0]))
  echo "$size, instructions per frame in llvmpipe's generated code (callgrind, clock fixed at 10 s," \
       "frames ${count_frames[0]} and ${count_frames[1]} after 2)"
  for p in "${order[@]}"; do
    per[$p]=$(awk -v a="$(cat "$work/ir-$p-${count_frames[0]}-$size")" \
      -v b="$(cat "$work/ir-$p-${count_frames[1]}-$size")" -v n="$span" 'BEGIN{printf "%.0f", (b - a) / n}')
    printf '  %-6s %8.2f M\n' "$p" "$(awk -v x="${per[$p]}" 'BEGIN{print x / 1e6}')"
  done
  local ratios=""
  for p in "${order[@]:1}"; do
    ratios+=$(awk -v o="${per[ours]}" -v x="${per[$p]}" -v p="$p" 'BEGIN{printf "   ours/%s %.2f", p, x/o}')
  done
  echo "  by instructions:$ratios"
  echo
}

# First one frame of each pair, so that a pair that does not build is told
# within seconds.
for p in ours floor peer; do
  launch "$p" "$work/report-check" 30 PROBE_WARMUP=1 PROBE_FRAMES=1 --
done
instructions 640x480 ours floor peer
instructions 1920x1080 ours floor
for threads in 2 default; do
  timings "$threads" 640x480 ours floor peer
done
for size in 1280x960 1920x1080; do
  for threads in 2 default; do
    timings "$threads" "$size" ours floor
  done
done
