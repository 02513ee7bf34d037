#!/usr/bin/env bash
# Fuzz run of the command line, not part of CI: the program built under
# AddressSanitizer and UndefinedBehaviorSanitizer (build-sanitizers/) is run
# on a private Xvfb with random and adversarial command lines, each in a
# scratch folder with a time limit. A line is reported when the program
# crashes, is killed by the limit, reports a sanitizer error, ends with a
# status other than 0, 1 or 2, says something on standard error that is not
# in the program's voice ("noisesphere: ..."), or leaves files behind after a
# refusal (status 2), writes a file named like an option, ends with a status
# other than 0 and no line on standard error, or with status 0 when its
# standard output was a full disk. Some lines run with a standard stream
# closed, or standard output on /dev/full. Prints each finding and a count of
# statuses.
#
#   bench/fuzz-command-line.sh [lines, default 300] [seed, default 1] [seconds a line, default 30]
set -euo pipefail
cd "$(dirname "$0")/.."
lines=${1:-300}
seed=${2:-1}
limit=${3:-30}
[[ $lines =~ ^[1-9][0-9]*$ && $seed =~ ^[0-9]+$ && $limit =~ ^[1-9][0-9]*$ ]] || {
  echo "usage: bench/fuzz-command-line.sh [lines] [seed] [seconds a line]" >&2; exit 2; }

scripts/setup-debian.sh tests >/dev/null
cmake --preset sanitizers >/dev/null
cmake --build --preset sanitizers --target noisesphere -j6 >/dev/null
program=$PWD/build-sanitizers/noisesphere
data=$PWD/data

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source scripts/private-xvfb.sh 1024x768x24

export ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# What a line is made of: options, and values good and bad for them.
options=(--help -h --version --shaders --size --fullscreen --vsync --time --benchmark --results
         --screenshot --capture --frames --fps --duration --frame-range --Size --speed - -- -x --size= --time=
         --vsync=1 stray)
sizes=(8x8 64x48 320x240 640x480 1x1 0x0 0x480 16385x16 20000x20000 32767x32767 32767x1 99999x1
       640 x480 -640x480 640x-480 ' 64x64' 64x64x64 0640x0480 64X48 720p 1080P 4k 8k 1080 p)
numbers=(0.2 0.5 1 0 -1 -0 010 0x10 0x1p3 1e400 1e-400 1e17 nan inf -inf +2 .5 5. 2.5 '' ' 1'
         '1,5' 4294967297 99999999999999999999 --vsync -h -.5)
paths=(shot.png shot.jpg SHOT.JPEG shot.bmp shot nodir/shot.png . .png /dev/full /dev/null
       /proc/self/x.png frames new/sub '' --help -x $'bad\nname.png' $'\e[31m.png' a.png/ 'sp ace.png'
       "$(printf 'x%.0s' {1..300}).png")
frameLists=(0 1 0-1 1- '0-1,3' '3,0-1' 3-1 '0-2,1' '1,1' ',' '1,,2' '0, 1' 1--2 -1 99999999999
            0-99999999999999999999 $'1\n2')
folders=("$data" nope /dev/null . '' --vsync $'\e]0;title\a')

# One of the words given, at random.
pick() { local -a list=("$@"); printf '%s' "${list[RANDOM % ${#list[@]}]}"; }

# A random line: up to five options, each with a value of its kind (or of
# another kind, now and then).
randomLine() {
  line=()
  local count=$((RANDOM % 6)) i option
  for ((i = 0; i < count; i++)); do
    option=$(pick "${options[@]}")
    line+=("$option")
    case $RANDOM in *[0-1]) line+=("$(pick "${numbers[@]}")"); continue ;; esac
    case $option in
      --size) line+=("$(pick "${sizes[@]}")") ;;
      --time | --benchmark | --frames | --fps | --duration) line+=("$(pick "${numbers[@]}")") ;;
      --frame-range) line+=("$(pick "${frameLists[@]}")") ;;
      --results | --screenshot | --capture) line+=("$(pick "${paths[@]}")") ;;
      --shaders) line+=("$(pick "${folders[@]}")") ;;
    esac
  done
  # Most lines read the pair in data/, so that they get past the shaders,
  # and most have a mode, so that they end by themselves.
  if ((RANDOM % 4)); then line=(--shaders "$data" "${line[@]}"); fi
  if ! has --benchmark --screenshot --capture && ((RANDOM % 4)); then line+=(--benchmark 0.3); fi
}

# Whether the line holds any of the words given.
has() {
  local word arg
  for word; do for arg in "${line[@]}"; do [ "$arg" = "$word" ] && return 0; done; done
  return 1
}

declare -A statuses=()
findings=0
RANDOM=$seed
for ((n = 1; n <= lines; n++)); do
  randomLine
  scratch=$work/run
  rm -rf "$scratch"
  mkdir -p "$scratch"
  # A line with no mode opens the window, which runs until it is closed:
  # it has a few seconds to fail, and is then ended.
  seconds=$limit
  has --benchmark --screenshot --capture || seconds=3
  # Now and then a standard stream is closed, or standard output is a full
  # disk: the line must end all the same.
  streams=$((RANDOM % 8))
  : >"$work/err"
  set +e
  case $streams in
    0) (cd "$scratch" && exec timeout -k 5 "$seconds" "$program" "${line[@]}" <&- >&- 2>"$work/err") ;;
    1) (cd "$scratch" && exec timeout -k 5 "$seconds" "$program" "${line[@]}" </dev/null >"$work/out" 2>&-) ;;
    2) (cd "$scratch" && exec timeout -k 5 "$seconds" "$program" "${line[@]}" </dev/null >/dev/full 2>"$work/err") ;;
    *) (cd "$scratch" && exec timeout -k 5 "$seconds" "$program" "${line[@]}" </dev/null >"$work/out" 2>"$work/err") ;;
  esac
  status=$?
  set -e
  statuses[$status]=$(( ${statuses[$status]:-0} + 1 ))

  problem=
  if grep -q -e 'ERROR: AddressSanitizer' -e 'runtime error:' -e 'ERROR: LeakSanitizer' "$work/err"; then
    problem="sanitizer report"
  elif ((status == 124 || status == 137)); then
    # A window, or a benchmark asked to run longer than the limit, is doing
    # as told.
    if ((seconds == limit)) && ! has 1e17 99999999999999999999 4294967297; then
      problem="still running after ${limit} s"
    fi
  elif ((status > 2)); then
    problem="status $status"
  elif grep -v -e '^noisesphere: ' -e "^Try 'noisesphere --help' for more information.$" \
      -e '^libGL' -e '^MESA' -e '^Tessaglowtest5\.\(vert\|frag\): ERROR: ' -e '^Program object linking error: ' \
      -e '^Binding error: ' -e '^GL init error: ' -e '^[^ ]*/Tessaglowtest5\.\(vert\|frag\):' \
      "$work/err" | grep -q .; then
    # The shader pair's own failures, when it is not found, are reported in
    # their own form.
    problem="a message not in the program's voice"
  elif ((status == 2)) && [ -n "$(ls -A "$scratch")" ]; then
    problem="a refused line left files behind"
  elif [ -n "$(find "$scratch" -name '-*' -print -quit)" ]; then
    problem="a file named like an option was written"
  elif ((status != 0 && streams != 1)) && [ ! -s "$work/err" ]; then
    problem="status $status without a word on standard error"
  elif ((status == 0 && streams == 2)) && ! has --capture --screenshot; then
    problem="status 0 though standard output is a full disk"
  fi
  if [ -n "$problem" ]; then
    findings=$((findings + 1))
    printf 'finding %d: %s, status %d, line:' "$findings" "$problem" "$status"
    printf ' %q' "${line[@]}"
    printf '\n'
    head -n 5 "$work/err" | sed 's/^/    /'
  fi
done

printf '%d lines (seed %d): %d findings; statuses:' "$lines" "$seed" "$findings"
for status in "${!statuses[@]}"; do printf ' %s: %s' "$status" "${statuses[$status]}"; done
printf '\n'
