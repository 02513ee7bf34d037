#!/usr/bin/env bash
# Runs ctest with the arguments given, with TMPDIR a fresh empty folder, and
# fails, naming what is there, when the tests leave anything in it: every
# test writes in a folder of its own and removes it, and so must the program
# and the helpers they start. The folder is removed afterwards, unless
# something was left there: it is then kept for a look (a failing case keeps
# the pictures it compared there, tests/support/driver/files.h).
#
#   scripts/ctest-own-tmpdir.sh CTEST_ARGUMENTS...
#
# Status: ctest's when it failed, else 1 when anything was left.
set -euo pipefail

tmp=$(mktemp -d "${TMPDIR:-/tmp}/noisesphere-tests.XXXXXX")
keep=false
trap '$keep || rm -rf "$tmp"' EXIT

status=0
TMPDIR=$tmp ctest "$@" || status=$?

left=()
for entry in "$tmp"/* "$tmp"/.[!.]* "$tmp"/..?*; do
  [ -e "$entry" ] || [ -L "$entry" ] || continue
  left+=("${entry##*/}")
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
