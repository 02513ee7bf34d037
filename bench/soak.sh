#!/usr/bin/env bash
# Soak run of the real program on a private Xvfb, with llvmpipe on two
# threads: for the given minutes it holds keys down at random (A, S, Z, X and
# a few that do nothing) and resizes the window at random, from 1x1 to
# 2560x1440, while it samples the program's resident memory. Prints the
# first, last and largest figures, then ends the program with ESC. A third
# argument names a file that gets every sample: seconds, RSS in kB, and the
# window's width and height at that moment.
#
#   bench/soak.sh [minutes, default 10] [seconds between samples, default 5] [samples file]
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-10}
every=${2:-5}
samplefile=${3:-/dev/null}
[[ $minutes =~ ^[0-9]+([.][0-9]+)?$ && $every =~ ^[1-9][0-9]*$ ]] || {
  echo "usage: bench/soak.sh [minutes] [whole seconds between samples]" >&2; exit 2; }

scripts/setup-debian.sh xvfb xauth xdotool
scripts/build.sh --target noisesphere >/dev/null

work=$(mktemp -d)
pid=''
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
source scripts/private-xvfb.sh 1024x768x24

(cd data && LP_NUM_THREADS=2 exec ../build/noisesphere </dev/null >"$work/out" 2>&1) &
pid=$!
win=
for _ in $(seq 100); do
  win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n1) && [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { echo "no window appeared" >&2; exit 1; }

rss() { awk '$1=="VmRSS:"{print $2}' "/proc/$pid/status"; }
keys=(a s z x q w space)
: >"$samplefile"
start=$(date +%s)
width=640 height=480
end=$(( start + $(awk -v m="$minutes" 'BEGIN{printf "%d", m * 60}') ))
next=$(date +%s)
first='' last='' largest=0 samples=0 presses=0 resizes=0
while [ "$(date +%s)" -lt "$end" ]; do
  kill -0 "$pid" 2>/dev/null || { echo "the program ended after $samples samples" >&2; cat "$work/out" >&2; exit 1; }
  if [ "$(date +%s)" -ge "$next" ]; then
    last=$(rss)
    first=${first:-$last}
    [ "$last" -gt "$largest" ] && largest=$last
    samples=$((samples + 1))
    echo "$(( $(date +%s) - start )) $last $width $height" >>"$samplefile"
    next=$(( next + every ))
  fi
  if [ $((RANDOM % 2)) -eq 0 ]; then
    # Held for a moment: the program reads keys as held, once a frame.
    key=${keys[RANDOM % ${#keys[@]}]}
    xdotool windowfocus "$win" keydown "$key" sleep "0.$((RANDOM % 3 + 1))" keyup "$key" 2>/dev/null || true
    presses=$((presses + 1))
  else
    width=$((RANDOM % 2560 + 1)) height=$((RANDOM % 1440 + 1))
    xdotool windowsize "$win" "$width" "$height" 2>/dev/null || true
    resizes=$((resizes + 1))
    sleep 0.2
  fi
done

# ESC held until the program has gone: at the larger sizes a frame can take
# longer than a quick press.
xdotool windowsize "$win" 640 480 windowfocus "$win" keydown Escape 2>/dev/null || true
for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
xdotool keyup Escape 2>/dev/null || true
if kill -0 "$pid" 2>/dev/null; then
  echo "the program did not end on ESC" >&2
  exit 1
fi
status=0
wait "$pid" || status=$?
pid=
echo "soak: ${minutes} min, llvmpipe on 2 threads, $presses key presses, $resizes resizes, exit status $status"
echo "RSS (kB) over $samples samples, one every ${every}s: first $first, last $last, largest $largest"
