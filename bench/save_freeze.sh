#!/usr/bin/env bash
# How long the running window stops drawing while a save that is slow to
# build reaches it (bench/save_freeze.cpp), with Mesa's shader cache and
# without it, alternating.
#
#   bench/save_freeze.sh [rounds of each, default 3]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "usage: bench/save_freeze.sh [rounds of each]" >&2; exit 2; }

scripts/setup-debian.sh tests >/dev/null
scripts/build.sh --target save_freeze >/dev/null
build/bench/save_freeze "$rounds"
