#!/usr/bin/env bash
# Compiles every source file of the program for Windows with MinGW-w64
# (syntax and types only: there is no Windows GLFW library here to link).
set -euo pipefail
cd "$(dirname "$0")/.."
command -v x86_64-w64-mingw32-g++-posix >/dev/null || {
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq g++-mingw-w64-x86-64-posix libglfw3-dev
}
inc=$(mktemp -d)
trap 'rm -rf "$inc"' EXIT
ln -s /usr/include/GLFW "$inc/GLFW"   # GLFW's headers serve every platform
status=0
for f in src/shell/*.cpp src/shaders/*.cpp src/scene/*.cpp src/platform/platform_win32.cpp; do
  x86_64-w64-mingw32-g++-posix -std=c++17 -Wall -Wextra -Werror -fsyntax-only \
    -DNOMINMAX -DWIN32_LEAN_AND_MEAN -Isrc -isystem "$inc" "$f" || status=1
done
[ $status -eq 0 ] && echo "Windows: every source file compiles"
exit $status
