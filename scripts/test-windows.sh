#!/usr/bin/env bash
# The Windows stage of the tests: builds the program and its portable tests for 64-bit Windows (Qt for
# Windows first, when the cache lacks it), runs the tests under Wine with CTest, packs the program and
# checks the packaging with scripts/check-qt-windows.sh.
#
# Environment: BUILD_DIR (default: build-windows-tests), JOBS (default: 2), and those of
# build-qt-windows.sh. Exits non-zero at the first failure.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build-windows-tests}"
jobs="${JOBS:-2}"

echo "== Windows: Qt for Windows and the cross build (build-windows-tests/)"
qt="$(bash "$here/scripts/windows-cmake.sh" "$here" "$build" -DBUILD_TESTING=ON | tail -n 1)"
cmake --build "$build" --parallel "$jobs"

# Wine finds the DLLs through WINEPATH: Qt's and the MinGW runtime's (libstdc++, libgcc_s, winpthread).
runtime="$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")"
winpthread="$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")"
tmp="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  [ -d "$tmp/prefix" ] && WINEPREFIX="$tmp/prefix" /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# A virtual screen for Wine's own windows (the tests draw offscreen) and a fresh Wine prefix, without the
# Mono and Gecko installers that a new prefix would offer.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 300); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || { cat "$tmp/xvfb.log" >&2; echo "test-windows: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$tmp/display")"
export WINEPREFIX="$tmp/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
export WINEPATH="Z:$qt/bin;Z:$runtime;Z:$winpthread"
export QT_PLUGIN_PATH="Z:$qt/plugins"
/usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
/usr/lib/wine/wineserver64 -w

echo "== Windows: the tests under Wine"
# Wine's server stays up between the tests, so each one starts quickly.
/usr/lib/wine/wineserver64 -p
ctest --test-dir "$build" --output-on-failure -j "$jobs"

echo "== Windows: packing and the setup program"
bash "$here/scripts/build-windows.sh" >/dev/null
bash "$here/scripts/check-qt-windows.sh"
