#!/usr/bin/env bash
# Sets up, builds and runs noisesphere from the folder holding the shader pair,
# with the options given (scripts/run.sh --size 1280x720).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
scripts/build.sh --target noisesphere >/dev/null
# The window needs a display; help, the version, a check and the pictures
# drawn off screen do not.
needs_display=yes
for arg in "$@"; do
  case $arg in
    -h | --help | --version | --check | --headless | --screenshot | --capture | --offscreen) needs_display='' ;;
  esac
done
if [ -n "$needs_display" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: run this from a desktop session (or under xvfb-run)." >&2
  exit 1
fi
cd data
exec ../build/noisesphere "$@"
