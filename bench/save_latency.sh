#!/usr/bin/env bash
# How long a save takes to reach the running window (bench/save_latency.cpp):
# saves of a tinted fragment stage to the new picture on screen, and of a
# broken one to its error line, first with Mesa's shader cache (empty at the
# start, as a user's first run after a change of driver), then without it,
# as the tests run; each with the machine's load.
#
#   bench/save_latency.sh [saves of each, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
saves=${1:-20}
[[ $saves =~ ^[1-9][0-9]*$ ]] || { echo "usage: bench/save_latency.sh [saves of each]" >&2; exit 2; }

scripts/setup-debian.sh tests >/dev/null
scripts/build.sh --target save_latency >/dev/null
build/bench/save_latency --shader-cache "$saves" | tail -n 4
build/bench/save_latency "$saves" | tail -n 4
