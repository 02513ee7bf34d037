#!/usr/bin/env bash
# Frame-rate benchmark of the real program on a private Xvfb.
#
# Runs noisesphere at 640x480 in working directories holding different shader
# pairs, alternating between them, and prints each pair's median frame rate,
# CPU time per frame (all of the driver's threads; steadier than the rate on a
# shared machine) and start-up time (process start to first frame shown), and
# the ratios of ours to the others: once with llvmpipe on two threads pinned
# to two CPUs, once with its default thread count.
#
#   bench/run.sh [seconds per run, default 6] [rounds, default 3]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-6}
rounds=${2:-3}

scripts/setup-debian.sh
scripts/build.sh >/dev/null

probe=build/tests/libframe_probe.so
bin=$PWD/build/noisesphere
declare -A pairdir=([ours]=$PWD/data [floor]=$PWD/bench/pairs/floor [peer]=$PWD/bench/pairs/peer)
order=(ours floor peer)
for p in "${order[@]}"; do
  [ -f "${pairdir[$p]}/Tessaglowtest5.frag" ] || { echo "missing pair: ${pairdir[$p]}" >&2; exit 1; }
done

source scripts/private-xvfb.sh
work=$(mktemp -d)
xvfb=
trap '[ -n "$xvfb" ] && kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
start_private_xvfb

# run PAIR THREADS -> prints "fps startup cpu-ms-per-frame"
run() {
  local pair=$1 threads=$2 report="$work/report" pin=()
  local -a env=(LD_PRELOAD="$PWD/$probe" PROBE_REPORT="$report" PROBE_WARMUP=30
                PROBE_SECONDS="$seconds" PROBE_LAUNCHED_AT="$(date +%s.%N)")
  if [ "$threads" != default ]; then
    env+=(LP_NUM_THREADS="$threads")
    pin=(taskset -c "0-$((threads - 1))")
  fi
  rm -f "$report"
  (cd "${pairdir[$pair]}" && env "${env[@]}" "${pin[@]}" "$bin" </dev/null >/dev/null 2>&1)
  awk -F= '$1=="fps"{f=$2} $1=="startup_seconds"{s=$2} $1=="cpu_ms_per_frame"{c=$2} END{print f, s, c}' "$report"
}

median() { sort -g | awk '{a[NR]=$1} END{print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

for threads in 2 default; do
  declare -A fps=() startup=() cpu=()
  for round in $(seq "$rounds"); do
    for p in "${order[@]}"; do
      read -r f s c < <(run "$p" "$threads")
      fps[$p]+="$f "
      startup[$p]+="$s "
      cpu[$p]+="$c "
    done
  done
  echo "llvmpipe threads: $threads ($rounds rounds of ${seconds}s each, alternating)"
  printf '  %-6s %10s %14s %12s   %s\n' pair "median fps" "cpu ms/frame" "start-up ms" "runs (fps)"
  declare -A med=() mcpu=()
  for p in "${order[@]}"; do
    med[$p]=$(tr ' ' '\n' <<<"${fps[$p]}" | grep . | median)
    mcpu[$p]=$(tr ' ' '\n' <<<"${cpu[$p]}" | grep . | median)
    su=$(tr ' ' '\n' <<<"${startup[$p]}" | grep . | median)
    printf '  %-6s %10.1f %14.3f %12.0f   %s\n' "$p" "${med[$p]}" "${mcpu[$p]}" \
      "$(awk "BEGIN{print $su*1000}")" "${fps[$p]}"
  done
  awk -v o="${med[ours]}" -v f="${med[floor]}" -v p="${med[peer]}" \
    'BEGIN{printf "  by frame rate:   ours/floor %.2f   ours/peer %.2f\n", o/f, o/p}'
  # Speed by CPU cost: the other pair's CPU time per frame over ours.
  awk -v o="${mcpu[ours]}" -v f="${mcpu[floor]}" -v p="${mcpu[peer]}" \
    'BEGIN{printf "  by CPU per frame: ours/floor %.2f   ours/peer %.2f\n\n", f/o, p/o}'
  unset fps startup cpu med mcpu
done
