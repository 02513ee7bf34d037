#!/usr/bin/env bash
# Sets up, builds and runs noisesphere with the options given
# (scripts/run.sh --size 1280x720), in the folder it is called from: the
# repository's shader pair is named by its path from there, so messages name
# the files as that terminal can open them (data/Tessaglowtest5.frag:238:7
# from the repository's root), and pictures and captures land where the
# caller stands. A --shaders of the caller's wins.
set -euo pipefail
here=$PWD
root=$(cd "$(dirname "$0")/.." && pwd)
(cd "$root" && scripts/setup-debian.sh && scripts/build.sh --target noisesphere >/dev/null)

# The window needs a display; help, the version, a check and the pictures
# drawn off screen do not.
needs_display=yes
shaders_given=''
for arg in "$@"; do
  case $arg in
    -h | --help | --version | --check | --headless | --screenshot | --capture | --offscreen) needs_display='' ;;
    --shaders | --shaders=*) shaders_given=yes ;;
  esac
done
if [ -n "$needs_display" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: run this from a desktop session (or under xvfb-run)." >&2
  exit 1
fi
pair=()
[ -n "$shaders_given" ] || pair=(--shaders "$(realpath --relative-to="$here" "$root/data")")
cd "$here"
exec "$root/build/noisesphere" "${pair[@]}" "$@"
