#!/usr/bin/env bash
# Fuzz run of a capture folder's description, not part of CI: the program
# built under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-sanitizers/) captures 2 small frames (--headless) into a folder
# whose capture.json is a mutation of a real one: cut short, bytes changed,
# values of other kinds, deep nesting, long strings, bad UTF-8, or not a
# file at all (a folder, a FIFO, a link to one). A mutation is reported when
# the program crashes, is killed by the limit, reports a sanitizer error,
# ends with a status other than 0 or 1, says anything but one line in its
# voice when it refuses, or leaves anything but capture.json behind then.
# Prints each finding and a count of statuses.
#
#   bench/fuzz-capture-json.sh [mutations, default 300] [seed, default 1] [seconds each, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-300}
seed=${2:-1}
limit=${3:-20}
[[ $count =~ ^[1-9][0-9]*$ && $seed =~ ^[0-9]+$ && $limit =~ ^[1-9][0-9]*$ ]] || {
  echo "usage: bench/fuzz-capture-json.sh [mutations] [seed] [seconds each]" >&2; exit 2; }

scripts/setup-debian.sh tests >/dev/null
cmake --preset sanitizers >/dev/null
cmake --build --preset sanitizers --target noisesphere -j6 >/dev/null
program=$PWD/build-sanitizers/noisesphere
data=$PWD/data

work=$(mktemp -d) kept=$(mktemp -d)
trap 'rm -rf "$work"; rmdir "$kept" 2>/dev/null || true' EXIT
export ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
capture=(--headless --shaders "$data" --size 64x48 --frames 2)

# The description a capture of these options writes: what is mutated.
"$program" "${capture[@]}" --capture "$work/base" >/dev/null 2>&1
base=$(cat "$work/base/capture.json")
keys=(program version width height time fps frames shaders)
values=('"64"' null true '[]' '{}' '[64]' 1e400 -1e400 -0 0.5 18446744073709551616 '"\u0000"'
        '"\ud800"' '"x\u001b]0;title\u0007"' "\"$(printf 'y%.0s' {1..5000})\"" 64 48 0.0 60.0 2)

pick() { local -a list=("$@"); printf '%s' "${list[RANDOM % ${#list[@]}]}"; }

# Writes one mutation of the description at $1 (or something else there).
mutate() {
  local path=$1 text=$base at n
  case $((RANDOM % 12)) in
    0) at=$((RANDOM % ${#text})); printf '%s' "${text:0:at}" >"$path" ;;
    1) at=$((RANDOM % ${#text})); printf '%s%b%s' "${text:0:at}" "\\x$(printf %02x $((RANDOM % 256)))" \
         "${text:at+1}" >"$path" ;;
    2 | 3 | 4)
      local key value
      key=$(pick "${keys[@]}") value=$(pick "${values[@]}")
      printf '%s' "$text" | sed -E "s/(\"$key\": )[^,}]*/\\1$(printf '%s' "$value" | sed 's/[&/\]/\\&/g')/" >"$path" ;;
    5) n=$((RANDOM % 30000 + 1)); { printf '%*s' "$n" '' | tr ' ' '['; printf '%*s' "$n" '' | tr ' ' ']'; } >"$path" ;;
    6) n=$((RANDOM % 30000 + 1)); { printf '{"a":'; printf '%*s' "$n" '' | sed 's/ /{"a":/g'; printf '1';
         printf '%*s' "$n" '' | tr ' ' '}'; printf '}'; } >"$path" ;;
    7) printf '%s' "$text" | sed "s/\"$(pick "${keys[@]}")\"[^,}]*,\\?//" >"$path" ;;
    8) printf '\xef\xbb\xbf%s\xff\xfe' "$text" >"$path" ;;
    9) { printf '%s' "$text"; head -c $((RANDOM * 3)) /dev/zero | tr '\0' ' '; } >"$path" ;;
    10) case $((RANDOM % 3)) in
          0) mkdir "$path" ;;
          1) mkfifo "$path" ;;
          2) ln -s .. "$path" ;;
        esac ;;
    11) printf '%s' "$text" | sed 's/{/{"width": "64", /' >"$path" ;;
  esac
}

declare -A statuses=()
findings=0
RANDOM=$seed
for ((n = 1; n <= count; n++)); do
  folder=$work/run
  rm -rf "$folder"
  mkdir -p "$folder"
  mutate "$folder/capture.json"
  set +e
  timeout -k 5 "$limit" "$program" "${capture[@]}" --capture "$folder" </dev/null >/dev/null 2>"$work/err"
  status=$?
  set -e
  statuses[$status]=$(( ${statuses[$status]:-0} + 1 ))
  problem=
  if grep -q -e 'ERROR: AddressSanitizer' -e 'runtime error:' "$work/err"; then
    problem="sanitizer report"
  elif ((status == 124 || status == 137)); then
    problem="still running after $limit s"
  elif ((status > 1)); then
    problem="status $status"
  elif ((status == 1)) && ! { [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q '^noisesphere: ' "$work/err"; }; then
    problem="not one line in the program's voice"
  elif ((status == 1)) && [ "$(ls -A "$folder")" != capture.json ]; then
    problem="a refused capture left files"
  fi
  if [ -n "$problem" ]; then
    findings=$((findings + 1))
    printf 'finding %d: %s, status %d, the mutation kept as %s\n' "$findings" "$problem" "$status" \
      "$kept/$findings.json"
    cp -a "$folder/capture.json" "$kept/$findings.json" 2>/dev/null || true
    head -n 5 "$work/err" | sed 's/^/    /'
  fi
done

printf '%d mutations (seed %d): %d findings; statuses:' "$count" "$seed" "$findings"
for status in "${!statuses[@]}"; do printf ' %s: %s' "$status" "${statuses[$status]}"; done
printf '\n'
