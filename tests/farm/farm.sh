# What the render-farm tests share (sourced, not run): a folder of the
# test's own, network namespaces that go with it on every path, a capture
# drawn in one run to compare with, and a part killed mid-way.
#
# Each test is `bash tests/farm/NAME.sh NOISESPHERE`, run as root (network
# namespaces need it); without root it says so and ends with status 77, which
# CTest counts as skipped. With FARM_TRACE=FILE in the environment, each
# test traces its shell (set -x) into FILE.PID, to see where one failed.
# shellcheck shell=bash

set -euo pipefail
[ -z "${FARM_TRACE:-}" ] || { exec 2>>"$FARM_TRACE.$$"; set -x; }

farm_bin=${1:?usage: $0 NOISESPHERE}
[ -x "$farm_bin" ] || { echo "not a program: $farm_bin" >&2; exit 1; }
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: network namespaces need root" >&2
  exit 77
fi

# The program as the tests run it everywhere: without Mesa's shader cache,
# which it would write under the user's home.
export MESA_SHADER_CACHE_DISABLE=true

# The frames every test captures: 64x48, 2 s at 60 frames a second.
farm_frames=120
farm_size=64x48
farm_data=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../data" && pwd)

# Namespaces are named after the test's process (farm-PID-NAME), so that one
# left by a test that was killed outright (SIGKILL, no trap) is known for
# what it is and removed, with whatever still runs in it, by the next test.
farm_prefix=farm-$$-
farm_tmp=""
farm_pids=()

# Kills what runs in namespace $1, again until nothing does (a process may
# fork while the others are killed), then removes it.
farm_remove_namespace() {
  local ns=$1 pid pids
  for _ in $(seq 50); do
    pids=$(ip netns pids "$ns" 2>/dev/null) || break
    [ -n "$pids" ] || break
    for pid in $pids; do kill -KILL "$pid" 2>/dev/null || true; done
    sleep 0.1
  done
  ip netns del "$ns" 2>/dev/null || true
}

farm_remove_stale_namespaces() {
  local ns owner
  for ns in $(ip netns list | awk '{ print $1 }'); do
    [[ $ns =~ ^farm-([0-9]+)- ]] || continue
    owner=${BASH_REMATCH[1]}
    [ -d "/proc/$owner" ] && continue
    echo "removing $ns, left by a test that was killed" >&2
    farm_remove_namespace "$ns"
  done
}

# Whether process $1 still runs (a child that ended is a zombie until the
# shell reaps it).
farm_running() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  [[ $state != Z* ]]
}

# The test's end on every path: its daemons by their process ids, then
# whatever still runs in its namespaces, the namespaces, its folder.
farm_cleanup() {
  local status=$? pid ns
  trap - EXIT
  for pid in "${farm_pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${farm_pids[@]}"; do
    for _ in $(seq 50); do farm_running "$pid" || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  done
  for ns in $(ip netns list | awk '{ print $1 }'); do
    case $ns in "$farm_prefix"*) farm_remove_namespace "$ns" ;; esac
  done
  if [ "$status" -ne 0 ] && [ -n "$farm_tmp" ]; then
    # What the daemons said, for the failure's reader.
    for log in "$farm_tmp"/log/*; do
      [ -s "$log" ] || continue
      echo "--- $(basename "$log") (last lines)" >&2
      tail -n 15 "$log" >&2
    done
  fi
  [ -z "$farm_tmp" ] || rm -rf "$farm_tmp"
  exit "$status"
}
trap farm_cleanup EXIT
trap 'exit 1' INT TERM HUP

farm_remove_stale_namespaces
farm_tmp=$(mktemp -d "${TMPDIR:-/tmp}/noisesphere-farm.XXXXXX")
mkdir "$farm_tmp/log"

farm_fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# farm_until SECONDS COMMAND...: runs COMMAND every tenth of a second until
# it succeeds; false once SECONDS have passed.
farm_until() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}

# farm_capture_once DIR: the whole capture in one run, to compare with.
farm_capture_once() {
  "$farm_bin" --shaders "$farm_data" --capture "$1" --frames "$farm_frames" --size "$farm_size" --headless
}

# farm_sweep DIR: what a later capture into DIR does with the temporaries a
# killed part left there. It removes only those of the program's own form
# that have stayed unchanged for 5 s, and never waits on one (a part still
# writing beside it may own it): aged by a minute here, one more pass of the
# whole capture, with nothing left to draw, removes them.
farm_sweep() {
  local left
  left=$(find "$1" -maxdepth 1 -name '.noisesphere-??????.partial' | wc -l)
  echo "temporaries the killed part left: $left"
  find "$1" -maxdepth 1 -name '.noisesphere-??????.partial' -exec touch -d '-1 minute' {} +
  "$farm_bin" --shaders "$farm_data" --capture "$1" --frames "$farm_frames" --size "$farm_size" --headless \
    --resume || farm_fail "the last pass over $1 ended with status $?"
}

# farm_same_as DIR REFERENCE: the two folders hold the same files, byte for
# byte (capture.json too), and nothing else: no temporary left behind.
farm_same_as() {
  diff -r "$2" "$1" >&2 || farm_fail "$1 differs from one run's capture in $2"
  echo "same files as one run: $(find "$1" -type f | wc -l) files in $1"
}

# farm_frames_in DIR FIRST LAST: how many of the frames FIRST to LAST are in
# DIR (each is renamed into place once whole, so a name that is there is a
# whole frame).
farm_frames_in() {
  local n=0 i
  for ((i = $2; i <= $3; i++)); do
    [ -e "$(printf '%s/frame-%05d.png' "$1" "$i")" ] && n=$((n + 1))
  done
  echo "$n"
}

# farm_part_pid DIR RANGE: the process id of the program drawing RANGE into
# DIR, wherever it was started from (over ssh, by slurmd), found by its
# command line and its executable.
farm_part_pid() {
  local pid
  for pid in $(pgrep -f -- "--capture $1 .*--frame-range $2( |$)"); do
    [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$(readlink -f "$farm_bin")" ] && { echo "$pid"; return 0; }
  done
  return 1
}

# farm_kill_midway DIR FIRST LAST: waits (up to 60 s) for the part drawing
# FIRST-LAST into DIR, stops it at once, then lets it run a few milliseconds
# at a time until some of its frames are written but not all, and kills it
# (SIGKILL: the machine lost). A part of 64x48 frames draws in a fraction of
# a second, too fast to catch otherwise. Leaves in farm_killed_frames the
# frames that part had written, with their inode numbers.
farm_kill_midway() {
  # Meanwhile this shell runs before the parts (nice -10, its own process
  # only: the parts were started by others): on a busy machine it would
  # otherwise wait its turn while a part runs, and a slice would last as
  # long as the whole part.
  renice -n -10 -p $$ >/dev/null
  # A pipe nobody writes to: reading it with a timeout waits without
  # starting a process for sleep, which would make the slices longer.
  local farm_never
  exec {farm_never}<> <(:)
  local dir=$1 first=$2 last=$3 pid="" n=0 total=$(($3 - $2 + 1)) i
  local end=$((SECONDS + 60))
  until pid=$(farm_part_pid "$dir" "$first-$last"); do
    [ "$SECONDS" -lt "$end" ] || farm_fail "the part $first-$last never started"
    sleep 0.01
  done
  kill -STOP "$pid" 2>/dev/null || farm_fail "the part $first-$last ended before it could be stopped"
  while :; do
    n=$(farm_frames_in "$dir" "$first" "$last")
    [ "$n" -gt 0 ] && [ "$n" -lt "$total" ] && break
    [ "$n" -lt "$total" ] || { kill -CONT "$pid" 2>/dev/null; farm_fail "the part $first-$last ended before it could be killed"; }
    [ "$SECONDS" -lt "$end" ] || farm_fail "the part $first-$last drew nothing"
    kill -CONT "$pid"
    read -r -t 0.002 -u "$farm_never" || true
    kill -STOP "$pid" 2>/dev/null || farm_fail "the part $first-$last ended before it could be killed"
  done
  kill -KILL "$pid"
  exec {farm_never}<&-
  renice -n 0 -p $$ >/dev/null
  farm_killed_frames=$(cd "$dir" && for ((i = first; i <= last; i++)); do
    f=$(printf 'frame-%05d.png' "$i")
    if [ -e "$f" ]; then stat -c '%n %i' "$f"; fi
  done)
  echo "killed the part $first-$last (pid $pid) with $n of its $total frames written;" \
    "temporaries left: $(find "$dir" -name '.noisesphere-*' | wc -l)"
}

# farm_untouched DIR: the frames the killed part had written are still the
# same files (same inodes): what was drawn whole is not drawn again.
farm_untouched() {
  local name inode
  while read -r name inode; do
    [ "$(stat -c %i "$1/$name")" = "$inode" ] || farm_fail "$name was drawn again; it was whole"
  done <<<"$farm_killed_frames"
  echo "the frames the killed part wrote ($(wc -l <<<"$farm_killed_frames")) were kept, not drawn again"
}
