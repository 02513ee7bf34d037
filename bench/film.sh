#!/usr/bin/env bash
# Film speed: the same capture at one size (default 1920x1080) as PNG frames
# into a folder, as an H.264 film through ffmpeg (--capture film.mp4), as the
# YUV4MPEG2 stream thrown away (--capture - > /dev/null) and as the stream
# piped into a separate ffmpeg encoding the same H.264. Each is timed over
# the whole run's wall time (start-up included), in turn, for a few rounds,
# so that their ratios come from one run on a machine whose load moves; the
# load is printed before and after.
#
#   bench/film.sh [frames, default 300] [size, default 1920x1080] [rounds, default 2]
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-300}
size=${2:-1920x1080}
rounds=${3:-2}

scripts/setup-debian.sh ffmpeg >/dev/null
scripts/build.sh --target noisesphere >/dev/null
bin=$PWD/build/noisesphere
work=$(mktemp -d -p "$PWD/build" film-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
capture=("$bin" --headless --shaders "$PWD/data" --frames "$frames" --size "$size")

# rate SECONDS: frames a second over that wall time.
rate() { awk -v f="$frames" -v s="$1" 'BEGIN { printf "%.1f fps", f / s }'; }
# timed COMMAND...: its wall time in seconds.
timed() {
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
piped() { "${capture[@]}" --capture - | ffmpeg -v error -i - -c:v libx264 -pix_fmt yuv420p -crf 18 -y "$work/piped.mp4"; }

echo "$frames frames at $size, --headless; $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq "$rounds"); do
  rm -rf "$work/frames" "$work/film.mp4"
  png=$(timed "${capture[@]}" --capture "$work/frames")
  mp4=$(timed "${capture[@]}" --capture "$work/film.mp4")
  stream=$(timed sh -c '"$@" --capture - >/dev/null' sh "${capture[@]}")
  pipe=$(timed piped)
  echo "round $round: PNG frames $(rate "$png"), film.mp4 $(rate "$mp4"), stream to /dev/null $(rate "$stream")," \
    "stream | ffmpeg libx264 $(rate "$pipe")"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg); film.mp4 $(stat -c %s "$work/film.mp4") bytes"
