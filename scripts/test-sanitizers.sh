#!/usr/bin/env bash
# Builds the program and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-sanitizers/ (the "sanitizers" preset)
# and runs the whole suite there. Any report fails the run: undefined
# behaviour stops the process at its first instance, as an address error
# always does.
#
# The preset's test options, and why:
# detect_leaks=0: Mesa's own leaks come from a driver library unloaded at exit, whose frames match no suppression pattern.
# allocator_may_return_null=1: the out-of-memory test needs malloc to return null under its address-space limit.
# verify_asan_link_order=0: the end-to-end tests preload their exact clock ahead of the ASan runtime; it replaces two window-library calls, nothing ASan intercepts.
# frame_cost_test is left out: its frame probe replaces malloc, which cannot run under ASan.
# handle_segv=0: a rebuild's check that crashes the GL driver must die of its
# signal, as it does outside ASan, not be reported by ASan and exit 1. The
# check of a pair that takes gigabytes is left out: ASan's shadow memory
# cannot live under a data limit, so its builds check without one.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh tests
cmake --preset sanitizers >/dev/null
cmake --build --preset sanitizers -j"$(nproc)"
# With TMPDIR an empty folder of its own, which the run must leave empty.
scripts/ctest-own-tmpdir.sh --preset sanitizers -j"$(( $(nproc) < 4 ? $(nproc) : 4 ))"
