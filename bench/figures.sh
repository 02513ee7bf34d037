#!/usr/bin/env bash
# The performance guide's figures in one run: the measurements of bench/
# side by side (the benchmark's rounds, the capture against the benchmark,
# a screenshot through EGL against the hidden window, films, the save to the
# screen), printed as the Markdown that docs/performance.md holds, with the
# date, the machine's cores and its load before and after each part. The
# instruction counts under valgrind (bench/run.sh) take many minutes: they
# run only with --callgrind.
#
#   bench/figures.sh [--callgrind] [--quick]
#
# --quick runs each part shorter (for a look, not for the guide).
set -euo pipefail
cd "$(dirname "$0")/.."

callgrind=no
quick=no
for arg in "$@"; do
  case $arg in
  --callgrind) callgrind=yes ;;
  --quick) quick=yes ;;
  *)
    echo "usage: bench/figures.sh [--callgrind] [--quick]" >&2
    exit 2
    ;;
  esac
done

# Each part's size: frames, seconds and rounds.
capture_args=(600 5 3)
headless_runs=9
film_args=(300 1920x1080 3)
saves=20
bench_seconds=3
bench_rounds=5
if [ "$quick" = yes ]; then
  capture_args=(120 1 2)
  headless_runs=3
  film_args=(60 640x480 1)
  saves=4
  bench_seconds=1
  bench_rounds=3
fi

scripts/setup-debian.sh tests parallel >/dev/null
scripts/build.sh >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

load() { cut -d' ' -f1 /proc/loadavg; }
# part TITLE COMMAND...: runs one measurement, its output kept in $work/out,
# and says the load it met, at its start and its end.
part() {
  local title=$1 start
  shift
  start=$(load)
  "$@" >"$work/out" 2>"$work/err" || {
    echo "figures: $title failed: $*" >&2
    cat "$work/err" >&2
    exit 1
  }
  echo
  echo "### $title"
  echo
  echo "\`$*\`, the load $start to $(load)."
  echo
}
# fenced: the output as it was printed.
fenced() {
  echo '```text'
  cat "$work/out"
  echo '```'
}

echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') by \`bench/figures.sh $*\` on $(nproc) cores" \
  "($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')), the one-minute load" \
  "$(load) at the start; $(build/noisesphere --version), Mesa's llvmpipe."

# The benchmark off screen, through EGL: its rounds and their median.
part "The benchmark" build/noisesphere --shaders data --headless --benchmark "$bench_seconds" \
  --rounds "$bench_rounds" --offscreen
grep -E '^(context|renderer|size|round [0-9]+|median fps|frame ms|cpu ms per frame):' "$work/out" |
  sed 's/^/    /'

part "A capture against the benchmark" bench/capture.sh "${capture_args[@]}"
sed -n '/^| size/,/^$/p' "$work/out" | sed '/^$/d'
echo
grep -E '^[0-9]+ frames at ' "$work/out" || true

part "A screenshot through EGL against the hidden window" bench/headless.sh "$headless_runs"
echo "| size | hidden window, s | EGL, s | the same file |"
echo "|---|---|---|---|"
sed -n 's/^\([0-9x]*\) *hidden window: \(.*\)   EGL: \(.*\)   the same file: \(.*\)$/| \1 | \2 | \3 | \4 |/p' \
  "$work/out"

part "Films" bench/film.sh "${film_args[@]}"
head -n 1 "$work/out"
echo
echo "| round | PNG frames | --capture film.mp4 | --capture - > /dev/null | --capture - \\| ffmpeg |"
echo "|---|---|---|---|---|"
sed -n 's/^round \([0-9]*\): PNG frames \([0-9.]* fps\), film.mp4 \([0-9.]* fps\), stream to \/dev\/null \([0-9.]* fps\), stream | ffmpeg libx264 \([0-9.]* fps\)$/| \1 | \2 | \3 | \4 | \5 |/p' \
  "$work/out"
echo
tail -n 1 "$work/out"

part "A save to the screen" bench/save_latency.sh "$saves"
fenced

if [ "$callgrind" = yes ]; then
  part "Frame cost: ours, the floor and the peer" bench/run.sh
  fenced
fi
echo
echo "The load at the end: $(load)."
