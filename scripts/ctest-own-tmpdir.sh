#!/usr/bin/env bash
# Runs ctest with the arguments after --, with TMPDIR a fresh empty folder,
# and fails, naming what is there, when the tests leave anything in it: every
# test writes in a folder of its own and removes it, and so must the program
# and the helpers they start. The folder is removed afterwards, unless
# something was left there: it is then kept for a look (a failing case keeps
# the pictures it compared there, tests/support/driver/files.h).
#
#   scripts/ctest-own-tmpdir.sh [--leave NAME]... -- CTEST_ARGUMENTS...
#
# --leave NAME: a name (a shell pattern) at the top of the folder that is not
# ours to remove, made by another program under a name it fixes; the caller
# says why. Status: ctest's when it failed, else 1 when anything is left.
set -euo pipefail

leave=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  case $1 in
    --leave) leave+=("$2"); shift 2 ;;
    *) echo "ctest-own-tmpdir.sh: expected --leave NAME or --, not '$1'" >&2; exit 2 ;;
  esac
done
[ $# -gt 0 ] || { echo "ctest-own-tmpdir.sh: expected -- and ctest's arguments" >&2; exit 2; }
shift

tmp=$(mktemp -d "${TMPDIR:-/tmp}/noisesphere-tests.XXXXXX")
keep=false
trap '$keep || rm -rf "$tmp"' EXIT

status=0
TMPDIR=$tmp ctest "$@" || status=$?

left=()
for entry in "$tmp"/* "$tmp"/.[!.]* "$tmp"/..?*; do
  [ -e "$entry" ] || [ -L "$entry" ] || continue
  name=${entry##*/}
  kept=false
  for pattern in "${leave[@]}"; do
    # shellcheck disable=SC2053  # the pattern is meant to match as a pattern
    [[ $name == $pattern ]] && kept=true
  done
  $kept || left+=("$name")
done
if [ ${#left[@]} -gt 0 ]; then
  echo "The tests left ${#left[@]} name(s) in their TMPDIR, kept in $tmp:" >&2
  for name in "${left[@]}"; do
    find "$tmp/$name" | head -n 5 | sed "s|^$tmp/|  |" >&2
  done
  keep=true
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
