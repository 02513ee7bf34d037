#!/usr/bin/env bash
# Installs noisesphere as a user or a packager would, and runs what was
# installed: `cmake --install` into a scratch prefix, and the .deb made by
# CPack unpacked with dpkg -x. Each desktop entry must be valid, and the
# program it starts, run from another folder exactly as the entry says, must
# come up with its window drawing frames and no warning box.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh xvfb xauth x11-utils desktop-file-utils dpkg-dev
scripts/build.sh --target noisesphere >/dev/null

work=$(mktemp -d)
app=''
trap '[ -z "$app" ] || kill "$app" 2>/dev/null; rm -rf "$work"' EXIT
source scripts/private-xvfb.sh 1024x768x24

fail() { echo "test-install: $*" >&2; exit 1; }

# The names of the mapped top-level windows, one a line.
window_names() {
  xwininfo -root -children 2>/dev/null | awk '/^ +0x/ && !/has no name/ { sub(/^[^"]*"/, ""); sub(/".*/, ""); print }'
}

# run_entry ENTRY [ROOT]: runs the entry's command (its paths put under ROOT,
# for a package unpacked there) from an empty folder.
run_entry() {
  local entry=$1 under=${2:-}
  desktop-file-validate "$entry" || fail "$entry is not a valid desktop entry"
  local exec_line
  exec_line=$(sed -n 's/^Exec=//p' "$entry")
  [ -n "$exec_line" ] || fail "$entry has no Exec line"
  local -a command
  read -r -a command <<<"$exec_line"
  if [ -n "$under" ]; then
    for i in "${!command[@]}"; do
      [[ ${command[$i]} == /* ]] && command[$i]=$under${command[$i]}
    done
  fi
  mkdir -p "$work/elsewhere"
  echo "Running: ${command[*]}"
  (cd "$work/elsewhere" && exec "${command[@]}" >"$work/out.txt" 2>"$work/err.txt" </dev/null) &
  app=$!
  local title=
  for _ in $(seq 300); do
    title=$(window_names | grep -m1 '^GLSL Perlin noise (' || true)
    [ -n "$title" ] && break
    kill -0 $app 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$title" ] || fail "no frame-rate title from ${command[*]} (windows: $(window_names | tr '\n' ' ')); stderr: $(cat "$work/err.txt")"
  sleep 1
  local others
  others=$(window_names | grep -v '^GLSL Perlin noise (' || true)
  [ -z "$others" ] || fail "a box came up beside the window: $others"
  [ ! -s "$work/err.txt" ] || fail "it wrote to standard error: $(cat "$work/err.txt")"
  kill $app
  wait $app 2>/dev/null || true
  app=
  echo "ok: its window came up with the title \"$title\" and no box"
}

# cmake --install into a scratch prefix.
prefix=$work/prefix
cmake --install build --prefix "$prefix" >/dev/null
for f in bin/noisesphere share/noisesphere/Tessaglowtest5.vert share/noisesphere/Tessaglowtest5.frag \
         share/applications/noisesphere.desktop share/icons/hicolor/256x256/apps/noisesphere.png \
         share/man/man1/noisesphere.1 share/doc/noisesphere/LICENSE; do
  [ -f "$prefix/$f" ] || fail "cmake --install did not install $f"
done
run_entry "$prefix/share/applications/noisesphere.desktop"

# The .deb, its dependencies from the libraries the program links.
rm -f build/noisesphere_*.deb
(cd build && cpack -G DEB >/dev/null)
deb=$(ls build/noisesphere_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libglfw3 libsdl2 libgl1; do
  grep -q "$lib" <<<"$depends" || fail "$deb does not depend on $lib: $depends"
done
echo "$deb: Depends: $depends"
dpkg -x "$deb" "$work/deb"
run_entry "$work/deb/usr/share/applications/noisesphere.desktop" "$work/deb"
