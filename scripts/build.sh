#!/usr/bin/env bash
# Configures and builds noisesphere in build/ (the "default" preset):
# everything, or the targets named (scripts/build.sh --target noisesphere).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" "$@"
