#!/usr/bin/env bash
# Builds the program for 64-bit Windows and packs it: build-windows/korvane-<version>-setup.exe and
# build-windows/korvane-<version>-win64.zip. Builds whatever is missing first: the packages of
# scripts/setup-windows.sh and Qt for Windows (scripts/build-qt-windows.sh, kept in a cache folder).
#
# Environment: BUILD_DIR (default: build-windows), JOBS (default: 2), and those of build-qt-windows.sh.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build-windows}"

bash "$here/scripts/setup-windows.sh"
qt="$(bash "$here/scripts/build-qt-windows.sh" | tail -n 1)"

cmake -S "$here" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_FIND_ROOT_PATH="$qt" \
  -DCMAKE_PREFIX_PATH="$qt" \
  -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DBUILD_TESTING=OFF >/dev/null
nice -n 19 cmake --build "$build" --target korvane --parallel "${JOBS:-2}"

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
bash "$here/scripts/package-windows.sh" "$qt" "$build/src/korvane.exe" "$build/src/korvane.ico" "$version" "$build"
