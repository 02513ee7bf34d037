#!/usr/bin/env bash
# Installs noisesphere as a user or a packager would, and runs what was
# installed: `cmake --install` into a scratch prefix, and the .deb made by
# CPack unpacked with dpkg -x, which lintian must pass without an error. Each
# desktop entry must be valid, and the program it starts, run from another
# folder exactly as the entry says, must find its installed pair, say so in
# one line, and come up with its window drawing frames and no warning box. The
# installed program's screenshot from an empty folder is the build's from
# data/, pixel for pixel, and names the installed pair.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh xvfb xauth x11-utils desktop-file-utils dpkg-dev lintian imagemagick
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
# for a package unpacked there) from an empty folder; its one line on standard
# error names the installed pair under ROOT.
run_entry() {
  local entry=$1 under=${2:-}
  local pair=$under/usr/share/noisesphere
  [ -n "$under" ] || pair=$prefix/share/noisesphere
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
  rm -rf "$work/elsewhere"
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
  [ "$(cat "$work/err.txt")" = "noisesphere: no shader pair here; using $pair" ] ||
    fail "it did not name the installed pair alone on standard error: $(cat "$work/err.txt")"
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
         share/man/man1/noisesphere.1.gz share/doc/noisesphere/LICENSE share/doc/noisesphere/copyright \
         share/doc/noisesphere/changelog.Debian.gz; do
  [ -f "$prefix/$f" ] || fail "cmake --install did not install $f"
done
run_entry "$prefix/share/applications/noisesphere.desktop"

# From an empty folder the installed program draws with its installed pair
# the picture the build draws with data/'s.
mkdir -p "$work/empty" "$work/one"
build/noisesphere --shaders data --screenshot "$work/from-data.png" --time 3
(cd "$work/empty" && "$prefix/bin/noisesphere" --screenshot shot.png --time 3 2>"$work/err.txt")
[ "$(cat "$work/err.txt")" = "noisesphere: no shader pair here; using $prefix/share/noisesphere" ] ||
  fail "the installed pair was not named: $(cat "$work/err.txt")"
# The same pixels; the files differ where each picture names its pair.
cmp -s <(convert "$work/from-data.png" rgb:-) <(convert "$work/empty/shot.png" rgb:-) ||
  fail "the installed program's screenshot differs from the build's with data/"
named=$(identify -format '%[noisesphere:vertex]' "$work/empty/shot.png")
[ "$named" = "$prefix/share/noisesphere/Tessaglowtest5.vert" ] ||
  fail "the installed program's screenshot names its pair as '$named'"
echo "ok: the installed program's screenshot from an empty folder is the build's with data/"
# One file of the pair in the working folder: that folder is the one used.
cp data/Tessaglowtest5.vert "$work/one/"
status=0
(cd "$work/one" && "$prefix/bin/noisesphere" --screenshot shot.png 2>"$work/err.txt") || status=$?
[ "$status" -eq 1 ] && grep -q '^Tessaglowtest5.frag: ERROR: Cannot open shader file!$' "$work/err.txt" ||
  fail "with one file of the pair here, the installed pair was used (status $status): $(cat "$work/err.txt")"
echo "ok: with one file of the pair in the working folder, that folder is used"

# The .deb, its dependencies from the libraries the program links.
rm -f build/noisesphere_*.deb
(cd build && cpack -G DEB >/dev/null)
deb=$(ls build/noisesphere_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libglfw3 libsdl2 libgl1; do
  grep -q "$lib" <<<"$depends" || fail "$deb does not depend on $lib: $depends"
done
echo "$deb: Depends: $depends"
recommends=$(dpkg-deb -f "$deb" Recommends)
[ "$recommends" = ffmpeg ] || fail "$deb does not recommend ffmpeg, which makes its films: '$recommends'"
echo "$deb: Recommends: $recommends"
# lintian, Debian's package checker: no error, and none of the notes that
# say the build is less hardened than Debian's own (bind-now, fortified
# calls) or that a document goes uncompressed. Its warnings and notes are
# shown.
echo "lintian $deb:"
lint_status=0
lint=$(lintian --fail-on error --display-info "$deb" 2>&1) || lint_status=$?
grep -v '^running with root privileges' <<<"$lint" || true
[ "$lint_status" -eq 0 ] || fail "lintian found errors in $deb (status $lint_status)"
if grep -E 'hardening-no-|uncompressed' <<<"$lint"; then
  fail "lintian finds $deb less hardened or compressed than Debian's packages"
fi
dpkg -x "$deb" "$work/deb"
# Documents over 4 kB compressed (pictures are compressed already).
uncompressed=$(find "$work/deb/usr/share/doc" -type f -size +4k ! -name '*.gz' ! -name '*.png')
[ -z "$uncompressed" ] || fail "documents over 4 kB installed uncompressed: $uncompressed"
run_entry "$work/deb/usr/share/applications/noisesphere.desktop" "$work/deb"
