#!/usr/bin/env bash
# Configures and builds noisesphere in build/: everything, or the targets named
# (scripts/build.sh --target noisesphere).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" "$@"
