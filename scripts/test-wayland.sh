#!/usr/bin/env bash
# Runs the program Wayland-native under weston and the X11 build through
# weston's Xwayland: installs weston, Xwayland and zenity, unpacks GLFW's
# Wayland build (Debian's libglfw3-wayland, the same soname as libglfw3) into
# build/glfw-wayland/ without installing it, so the machine's libglfw3 stays
# in use by everything else, and runs the tests labelled wayland
# (tests/wayland: the Wayland build on a nested weston, on a headless one, and
# the X11 build through Xwayland) with the Wayland build loaded for the
# program under test alone (LD_LIBRARY_PATH).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-debian.sh tests weston xwayland zenity
command -v weston >/dev/null || { echo "weston is not installed: the Wayland checks did not run" >&2; exit 1; }

# --- GLFW's Wayland build, unpacked -----------------------------------------

out=$PWD/build/glfw-wayland
apt_opts=()
[ "$(id -u)" -ne 0 ] || apt_opts=(-o APT::Sandbox::User=root)  # root downloads into a folder of its own
download() {
  rm -rf "$out/deb"
  mkdir -p "$out/deb"
  (cd "$out/deb" && apt-get "${apt_opts[@]}" -qq download libglfw3-wayland)
}
if [ ! -f "$out/root/.unpacked" ]; then
  if ! download 2>/dev/null; then
    # A machine whose package lists were never fetched knows no package.
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    download
  fi
  deb=$(ls "$out"/deb/libglfw3-wayland_*.deb)
  case "$(basename "$deb")" in
    libglfw3-wayland_3.3*) ;;
    *) echo "The archive's libglfw3-wayland is not GLFW 3.3: $(basename "$deb")" >&2; exit 1 ;;
  esac
  rm -rf "$out/root"
  dpkg -x "$deb" "$out/root"
  touch "$out/root/.unpacked"
  echo "GLFW's Wayland build: $(basename "$deb"), unpacked in $out/root"
fi
lib=$(dirname "$(find "$out/root" -name 'libglfw.so.3' | head -n1)")
[ -e "$lib/libglfw.so.3" ] || { echo "libglfw3-wayland holds no libglfw.so.3" >&2; exit 1; }

# --- the checks --------------------------------------------------------------

scripts/build.sh --target noisesphere wayland_nested_e2e_test wayland_headless_e2e_test wayland_xwayland_e2e_test
# Each test starts its own Xvfb and its own weston for each case, each with a
# private XDG_RUNTIME_DIR, and fails when either does not start. The X11
# build on a Wayland session without Xwayland is run there too
# (ThroughXwayland.X11BuildWithoutXwaylandEndsWithStatusOne, in
# wayland_xwayland_e2e_test): the place for checking the start-up message that
# names the Wayland reason.
# One case at a time, as before; each runs, whatever the one before it gave,
# and any failure fails the run.
# With TMPDIR an empty folder of its own, which the run must leave empty.
NOISESPHERE_WAYLAND_GLFW=$lib scripts/ctest-own-tmpdir.sh --preset wayland
