#!/usr/bin/env bash
# Sets up, builds and runs every test. Each test binary starts an X server of
# its own (Xvfb), so no display is needed and none is disturbed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh tests
scripts/build.sh
# With TMPDIR an empty folder of its own, which the run must leave empty.
scripts/ctest-own-tmpdir.sh --preset default -j"$(( $(nproc) < 4 ? $(nproc) : 4 ))"
