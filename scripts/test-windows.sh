#!/usr/bin/env bash
# The Windows tests: builds the program and every test registered for Windows for 64-bit Windows (Qt for
# Windows first, when the cache lacks it) and runs the tests with CTest under Wine on a virtual X screen,
# headless (QT_QPA_PLATFORM=offscreen), in a Wine prefix of its own that is removed afterwards; then packs
# the program twice (the two must be the same bytes) and checks the packaging (scripts/check-qt-windows.sh).
#
#   test-windows.sh [CTEST_ARGUMENT...]      e.g. test-windows.sh -R tst_note_files_windows
#
# With CTest arguments only the tests run (no packing). BUILD_DIR (default: build-windows-tests) holds the
# build; JOBS (default: 2) the parallel jobs. As root it mounts a small tmpfs for the full-disk cases and a
# folder that takes no new file, which skip elsewhere. Exits non-zero when anything fails.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build-windows-tests}"
jobs="${JOBS:-2}"

qt="$(bash "$here/scripts/windows-cmake.sh" "$here" "$build" -DBUILD_TESTING=ON | tail -n 1)"
nice -n 10 cmake --build "$build" --parallel "$jobs"

# The DLLs the tests load: Qt's own, then the compiler's runtime (libstdc++, libgcc_s, libssp) and
# winpthread, all where they are, through WINEPATH.
dos() { printf 'Z:%s' "${1//\//\\}"; }
path="$(dos "$qt/bin")"
for runtime in libstdc++-6.dll libwinpthread-1.dll; do
  found="$(x86_64-w64-mingw32-g++-posix -print-file-name="$runtime")"
  [ -f "$found" ] || { echo "test-windows: the MinGW runtime $runtime is missing" >&2; exit 1; }
  path="$path;$(dos "$(dirname "$found")")"
done

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
tmp="$(mktemp -d)"
small=""
xvfb_pid=""
cleanup() {
  [ -d "$tmp/prefix" ] && WINEPREFIX="$tmp/prefix" "$wineserver" -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  if [ -n "$small" ]; then
    chattr -i "$small/sealed" 2>/dev/null || true
    umount "$small" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

# Where mounting is allowed (root): a small file system for the full-disk cases, and in it a folder that
# takes no new file (immutable) around a note, for the save that must rewrite in place.
mkdir -p "$tmp/small"
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=512k korvane-small "$tmp/small" 2>/dev/null; then
  small="$tmp/small"
  export KORVANE_SMALL_FOLDER="$(dos "$small/full")"
  mkdir "$small/full" "$small/sealed"
  printf 'old note' >"$small/sealed/note.txt"
  if chattr +i "$small/sealed" 2>/dev/null; then
    export KORVANE_SEALED_FOLDER="$(dos "$small/sealed")"
  fi
fi

# Wine creates even the windows of the offscreen platform's event loop through its X11 driver: a virtual
# screen of its own.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 300); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || { cat "$tmp/xvfb.log" >&2; echo "test-windows: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$tmp/display")"

# A fresh Wine prefix, without the Mono and Gecko installers that a new prefix would offer.
export WINEPREFIX="$tmp/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
export WINEPATH="$path"
"$wine" wineboot -i >/dev/null 2>&1
# Wine hands no QT_* variable of the Unix environment on to Windows programs: Qt's platform and plugin
# folder go into the prefix's own environment instead.
"$wine" reg add 'HKCU\Environment' /v QT_QPA_PLATFORM /d offscreen /f >/dev/null 2>&1
"$wine" reg add 'HKCU\Environment' /v QT_PLUGIN_PATH /d "$(dos "$qt/plugins")" /f >/dev/null 2>&1
# The offscreen platform reads its fonts from one folder: Debian's Song faces and interface face, the
# same files the Linux build uses through fontconfig (setup.sh installs them).
mkdir "$tmp/fonts"
for face in arphic/uming.ttc cwtex/cwming.ttf wqy/wqy-microhei.ttc; do
  [ -f "/usr/share/fonts/truetype/$face" ] || { echo "test-windows: /usr/share/fonts/truetype/$face is missing" >&2; exit 1; }
  ln -s "/usr/share/fonts/truetype/$face" "$tmp/fonts/"
done
"$wine" reg add 'HKCU\Environment' /v QT_QPA_FONTDIR /d "$(dos "$tmp/fonts")" /f >/dev/null 2>&1
"$wineserver" -w

# CTest runs each test through tests/windows/run_test.sh, which shows the log the test wrote.
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
[ $# -eq 0 ] || exit 0

# The same source gives the same zip and setup: a second build in another folder, under another umask and
# later, packs the same bytes.
BUILD_DIR="$here/build-windows" bash "$here/scripts/build-windows.sh" >/dev/null
(umask 077 && BUILD_DIR="$tmp/second build" bash "$here/scripts/build-windows.sh" >/dev/null)
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$here/build-windows/CMakeCache.txt")"
for file in "korvane-$version-win64.zip" "korvane-$version-setup.exe"; do
  cmp "$here/build-windows/$file" "$tmp/second build/$file" || {
    echo "test-windows: a second build packed another $file" >&2
    exit 1
  }
done
echo "test-windows: a second build packed the same zip and setup"
# The setup on a desktop: installed silently, started from the Start menu, its windows and notes checked,
# uninstalled.
bash "$here/tests/windows/installed_program.sh" "$here/build-windows/korvane-$version-setup.exe"
bash "$here/scripts/check-qt-windows.sh"
