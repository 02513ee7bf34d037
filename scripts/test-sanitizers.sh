#!/usr/bin/env bash
# Builds the program and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-sanitizers/ and runs the whole suite
# there. Any report fails the run: undefined behaviour stops the process at
# its first instance, as an address error always does.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B build-sanitizers -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
  -DCMAKE_SHARED_LINKER_FLAGS="$flags" -DCMAKE_MODULE_LINKER_FLAGS="$flags" >/dev/null
cmake --build build-sanitizers -j"$(nproc)"

# detect_leaks=0: Mesa's own leaks come from a driver library unloaded at exit, whose frames match no suppression pattern.
# allocator_may_return_null=1: the out-of-memory test needs malloc to return null under its address-space limit.
# verify_asan_link_order=0: the end-to-end tests preload their exact clock ahead of the ASan runtime; it replaces two window-library calls, nothing ASan intercepts.
export ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=1:verify_asan_link_order=0"
export UBSAN_OPTIONS="print_stacktrace=1"
cd build-sanitizers
# frame_cost_test is left out: its frame probe replaces malloc, which cannot run under ASan.
ctest --output-on-failure -j"$(( $(nproc) < 4 ? $(nproc) : 4 ))" -E '^frame_cost_test$'
