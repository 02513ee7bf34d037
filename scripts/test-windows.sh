#!/usr/bin/env bash
# Builds noisesphere.exe for 64-bit Windows with MinGW-w64, against GLFW 3.3
# and libpng built from Debian's source packages (and Debian's zlib for
# MinGW-w64), and runs the Windows program's end-to-end
# checks under Wine on a private Xvfb. Everything it makes stays in
# build-windows/; GLFW, libpng and the Wine prefix are made once and kept there.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-windows
mkdir -p "$out"

# What the Linux build and the test driver need, and what Windows needs.
scripts/setup-debian.sh tests g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev wine wine64 \
  dpkg-dev

# --- GLFW 3.3's and libpng's source, from the archive this machine uses ------

# The machine's first enabled entry for binary packages, as
# "URI|suite|components|key": from a deb822 .sources file, else sources.list.
machine_archive() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && enabled != "no" && uri != "" && !done) {
          print uri "|" suite "|" comps "|" key; done = 1
        }
        types = uri = suite = comps = key = ""; enabled = ""
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^[^ \t]/ {
        field = tolower($1); sub(/:$/, "", field)
        if (field == "types") { $1 = ""; types = $0 }
        else if (field == "uris") uri = $2
        else if (field == "suites") suite = $2
        else if (field == "components") { $1 = ""; sub(/^ /, ""); comps = $0 }
        else if (field == "signed-by" && $2 ~ /^\//) key = $2
        else if (field == "enabled") enabled = tolower($2)
      }
      END { flush() }' "$f"
  done | head -n1 | grep . && return
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '
      $1 != "deb" { next }
      {
        key = ""; i = 2
        if ($2 ~ /^\[/) {
          for (; i <= NF; i++) {
            if ($i ~ /^\[?signed-by=/) { key = $i; sub(/^\[?signed-by=/, "", key); sub(/\]$/, "", key) }
            if ($i ~ /\]$/) { i++; break }
          }
        }
        uri = $i; suite = $(i + 1); comps = ""
        for (j = i + 2; j <= NF; j++) comps = comps (comps == "" ? "" : " ") $j
        print uri "|" suite "|" comps "|" key; exit
      }' "$f"
  done | head -n1 | grep .
}

# fetch_source PACKAGE: the source package's files unpacked into
# build-windows/PACKAGE-source/PACKAGE.
fetch_source() {
  local package=$1 apt=$out/apt entry uri suite comps key
  local opts=(-o Dir::Etc::SourceList="$apt/sources.list"
              -o Dir::Etc::SourceParts="$apt/sources.list.d"
              -o Dir::State="$apt/state" -o Dir::State::Lists="$apt/state/lists"
              -o Dir::Cache="$apt/cache" -o Debug::NoLocking=true
              -o APT::Sandbox::User="$(id -un)")
  if [ ! -f "$apt/sources.list" ]; then
    entry=$(machine_archive) || { echo "No deb entry in this machine's apt sources" >&2; exit 1; }
    IFS='|' read -r uri suite comps key <<<"$entry"
    rm -rf "$apt"
    mkdir -p "$apt/sources.list.d" "$apt/state/lists/partial" "$apt/cache/archives/partial"
    echo "deb-src ${key:+[signed-by=$key] }$uri $suite ${comps:-main}" >"$apt/sources.list"
    # apt's own configuration, with every place it reads sources from or
    # writes state to moved into $apt: the machine's lists and cache are not
    # touched, and nothing is installed.
    apt-get "${opts[@]}" -qq update
  fi
  echo "$package source: from $(cut -d' ' -f2- "$apt/sources.list")"
  rm -rf "$out/$package-source"
  mkdir -p "$out/$package-source"
  (cd "$out/$package-source" && apt-get "${opts[@]}" -qq source --download-only "$package" >/dev/null)
  local dsc
  dsc=$(ls "$out/$package-source/${package}_"*.dsc)
  # apt has checked the files against the archive's signed index; the
  # uploader's own signature on the .dsc cannot be checked without Debian's
  # keyring, and dpkg-source's note saying so goes to the log.
  dpkg-source -x "$dsc" "$out/$package-source/$package" >"$out/dpkg-source.log" 2>&1 || {
    cat "$out/dpkg-source.log" >&2
    exit 1
  }
}

toolchain=$root/cmake/mingw-w64-x86_64.cmake
glfw=$out/glfw
if [ ! -f "$glfw/lib/cmake/glfw3/glfw3Config.cmake" ]; then
  fetch_source glfw3
  case "$(basename "$out"/glfw3-source/glfw3_*.dsc)" in
    glfw3_3.3*) ;;
    *) echo "The archive's glfw3 is not GLFW 3.3: $(basename "$out"/glfw3-source/glfw3_*.dsc)" >&2; exit 1 ;;
  esac
  echo "Building GLFW for Windows (static)"
  cmake -S "$out/glfw3-source/glfw3" -B "$out/glfw-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DGLFW_BUILD_EXAMPLES=OFF \
    -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF -DCMAKE_INSTALL_PREFIX="$glfw" >/dev/null
  cmake --build "$out/glfw-build" -j"$(nproc)" >/dev/null
  cmake --install "$out/glfw-build" >/dev/null
fi

# libpng, the PNG encoder, static, against Debian's zlib for MinGW-w64.
png=$out/libpng
mingw_zlib=/usr/x86_64-w64-mingw32/lib/libz.a
if [ ! -f "$png/lib/libpng16.a" ]; then
  fetch_source libpng1.6
  echo "Building libpng for Windows (static)"
  cmake -S "$out/libpng1.6-source/libpng1.6" -B "$out/libpng-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_LIBRARY="$mingw_zlib" -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include \
    -DCMAKE_INSTALL_PREFIX="$png" >/dev/null
  cmake --build "$out/libpng-build" -j6 >/dev/null
  cmake --install "$out/libpng-build" >/dev/null
fi

# --- noisesphere.exe ---------------------------------------------------------

# The header-only libraries from Debian's packages. CLI11 and nlohmann-json
# keep their headers straight in /usr/include, which a cross build must never
# search (the build machine's C library is there): each gets a folder of its
# own that holds only a link to its headers, which the mingw-w64 preset names.
include=$out/include
mkdir -p "$include"
ln -sfn /usr/include/CLI "$include/CLI"
ln -sfn /usr/include/nlohmann "$include/nlohmann"

echo "Building noisesphere.exe"
cmake --preset mingw-w64 >/dev/null
cmake --build --preset mingw-w64 -j"$(nproc)" >/dev/null
exe=$out/noisesphere/noisesphere.exe

# The zip a Windows user downloads: the program, its pair and the licence,
# side by side.
(cd "$out/noisesphere" && cpack -G ZIP >/dev/null)
zip=$(ls "$out"/noisesphere/noisesphere-*-Windows-*.zip)
listing=$(cmake -E tar tf "$zip")
for name in noisesphere.exe Tessaglowtest5.vert Tessaglowtest5.frag LICENSE; do
  grep -q "/$name\$" <<<"$listing" || { echo "$zip lacks $name" >&2; exit 1; }
done
echo "Made $zip"

# --- Wine ---------------------------------------------------------------------

export WINEPREFIX=$out/wineprefix WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no prompts for Mono and Gecko
# Debian's Wine keeps its server's socket in a folder it makes under TMPDIR
# (wine-XXXXXX, its name kept in the prefix) and leaves that folder behind
# when the server ends: Wine's TMPDIR is a folder beside the prefix, where it
# stays with the prefix and a server an earlier run left is found, as the
# tests give Wine (tests/support/fixtures/windowsprogram.h).
outer_tmp=${TMPDIR:-/tmp}
export TMPDIR=$WINEPREFIX-tmp
mkdir -p "$TMPDIR"
wineserver -k 2>/dev/null || true
trap 'wineserver -k 2>/dev/null || true' EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix"
  rm -rf "$WINEPREFIX"
  if ! DISPLAY='' timeout 300 wineboot -i >"$out/wineboot.log" 2>&1 || ! timeout 120 wineserver -w; then
    echo "Wine could not start (wineboot failed; see $out/wineboot.log): the Windows checks did not run" >&2
    rm -rf "$WINEPREFIX"
    exit 1
  fi
fi

# Wine itself must run a program before the checks mean anything.
if [ "$(DISPLAY='' timeout 120 wine cmd /c echo ready 2>/dev/null | tr -d '\r')" != ready ]; then
  echo "Wine cannot run Windows programs on this machine (wine cmd /c failed): the Windows checks did not run" >&2
  exit 1
fi

# A windowed program without a console, needing no DLL beside it: everything
# it imports is the system's.
headers=$(x86_64-w64-mingw32-objdump -p "$exe")
grep -q '^Subsystem.*(Windows GUI)' <<<"$headers" || {
  echo "noisesphere.exe is not a windowed (GUI subsystem) program" >&2
  exit 1
}
imports=$(awk '/DLL Name:/ {print $3}' <<<"$headers")
echo "noisesphere.exe imports:" $imports
for dll in $imports; do
  if [ ! -e "$WINEPREFIX/drive_c/windows/system32/${dll,,}" ]; then
    echo "noisesphere.exe needs $dll, which Windows does not provide" >&2
    exit 1
  fi
done

# --- the end-to-end checks -----------------------------------------------------

# The driver is a Linux test binary: it reuses the private Xvfb, the XTEST
# keys and the screenshots of tests/support/driver, and compares with the Linux
# program's frame. Its cases are the tests labelled windows (tests/windows).
# The program alone in a folder of its own: beside the build's copy lies the
# pair, which the program would find from any working folder.
alone=$out/alone
mkdir -p "$alone"
cp "$exe" "$alone/noisesphere.exe"
scripts/build.sh --target windows_window_e2e_test windows_pictures_e2e_test windows_film_e2e_test
# The stand-in for ffmpeg.exe that the films are sent to.
standin=$out/stand-in/ffmpeg.exe
mkdir -p "$(dirname "$standin")"
x86_64-w64-mingw32-g++-posix -std=c++17 -O2 -static -o "$standin" tests/windows/ffmpeg_stand_in.cpp
# The Wine server of the display-less runs above must be gone: a program
# started while it lives joins its desktop, which has no display, and ends
# without a window.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
# One case at a time, as they share the Wine prefix and its server; each
# runs, whatever the one before it gave, and any failure fails the run.
# With TMPDIR an empty folder of its own, which the run must leave empty.
TMPDIR=$outer_tmp NOISESPHERE_WINDOWS_EXE=$alone/noisesphere.exe NOISESPHERE_FFMPEG_STAND_IN=$standin scripts/ctest-own-tmpdir.sh --preset windows
