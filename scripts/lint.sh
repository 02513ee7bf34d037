#!/usr/bin/env bash
# The quick checks, run by hand and first in CI: every C++ file laid out as
# .clang-format says, every shell script free of shellcheck warnings, and
# the default preset's code, every target, built with warnings as errors in
# build-lint/ (build/ keeps its own settings). Each check runs whatever the
# one before it found; any finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh tests

# The tree's files, those ignored (the build folders) left out: from git
# where this is a checkout, so a new file counts before it is added.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard | sort -u)
else
  mapfile -t files < <(find . -path './build*' -prune -o -path ./.git -prune -o -type f -print | sed 's|^\./||' | sort)
fi

cpp=() shell=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue  # deleted, not yet committed
  case $f in
    *.cpp | *.cc | *.h | *.hpp) cpp+=("$f") ;;
    *.sh) shell+=("$f") ;;
    *)
      first=''
      IFS= read -r first <"$f" || true
      if [[ $first =~ ^#!.*[/\ ](ba)?sh( |$) ]]; then shell+=("$f"); fi
      ;;
  esac
done

failed=()
echo "clang-format: ${#cpp[@]} files"
clang-format --dry-run -Werror "${cpp[@]}" || failed+=(clang-format)
echo "shellcheck: ${#shell[@]} scripts"
shellcheck -S warning "${shell[@]}" || failed+=(shellcheck)

# The test driver and the probes are used without GoogleTest (by bench/, and
# inside the program): no GoogleTest header of theirs.
echo "GoogleTest border: tests/support/driver, tests/support/probe"
if grep -rnE '#include *[<"](gtest|gmock)/' tests/support/driver tests/support/probe; then
  failed+=(gtest-border)
fi

# CMake before 3.24 has no CMAKE_COMPILE_WARNING_AS_ERROR.
werror=-DCMAKE_COMPILE_WARNING_AS_ERROR=ON
version=$(cmake --version | awk 'NR == 1 { print $3 }')
[ "$(printf '%s\n' 3.24 "$version" | sort -V | head -n1)" = 3.24 ] || werror=-DCMAKE_CXX_FLAGS=-Werror
echo "build-lint: the default preset, warnings as errors"
{ cmake --preset default -B build-lint "$werror" >/dev/null &&
  cmake --build build-lint -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"; } || failed+=(build)

if [ ${#failed[@]} -gt 0 ]; then
  echo "lint: failed: ${failed[*]}" >&2
  exit 1
fi
echo "lint: clean"
