#!/usr/bin/env bash
# What the start-up's check of the shader pair costs: the whole process's
# wall time of this build against another build of the program (one without
# the check, say main's), the two alternating run by run so that both meet
# the same load, on a private Xvfb: a screenshot without a window system, a
# screenshot through the hidden window, and a benchmark of 0.2 s in a window
# (its start-up, the 0.2 s and the report); the median and range of each.
# Without Mesa's shader cache, as the tests run, unless --shader-cache gives
# the user's own.
#
#   bench/startup_check.sh [--shader-cache] OTHER_BINARY [runs of each, default 15]
set -euo pipefail
cd "$(dirname "$0")/.."
cache=true
if [ "${1:-}" = --shader-cache ]; then
  cache=false
  shift
fi
other=${1:?usage: bench/startup_check.sh [--shader-cache] OTHER_BINARY [runs]}
other=$(realpath "$other")
runs=${2:-15}
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "usage: bench/startup_check.sh [--shader-cache] OTHER_BINARY [runs]" >&2; exit 2; }

scripts/setup-debian.sh tests >/dev/null
scripts/build.sh --target noisesphere >/dev/null
bin=$PWD/build/noisesphere
data=$PWD/data
export MESA_SHADER_CACHE_DISABLE=$cache

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source scripts/private-xvfb.sh 1024x768x24

source bench/wall-time.sh

echo "$runs runs of each, alternating; $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "shader cache: $([ "$cache" = true ] && echo off || echo on)"
for mode in "--headless --screenshot $work/shot.png" "--screenshot $work/shot.png" "--benchmark 0.2"; do
  : >"$work/this" && : >"$work/other"
  for _ in $(seq "$runs"); do
    # shellcheck disable=SC2086  # the mode's words are meant to split
    wall_seconds "$bin" --shaders "$data" $mode >>"$work/this"
    # shellcheck disable=SC2086
    wall_seconds "$other" --shaders "$data" $mode >>"$work/other"
  done
  printf '%-30s  checked: %s   other: %s\n' "${mode/$work\//}" "$(summary "$work/this")" "$(summary "$work/other")"
done
echo "load at the end $(cut -d' ' -f1-3 /proc/loadavg)"
