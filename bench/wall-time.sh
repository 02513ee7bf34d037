# shellcheck shell=bash
# Sourced by the benchmark scripts that time whole runs of the program.
#
# wall_seconds COMMAND...: runs COMMAND (its input /dev/null, its output
# dropped) and prints its wall time in seconds.
wall_seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" </dev/null >/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}

# summary FILE: median, lowest and highest of the numbers in FILE.
summary() {
  sort -n "$1" | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "median %.3f s (%.3f to %.3f)", m, v[1], v[NR] }'
}
