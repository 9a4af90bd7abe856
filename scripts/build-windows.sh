#!/usr/bin/env bash
# Builds the program for 64-bit Windows and packs it: build-windows/korvane-<version>-setup.exe and
# build-windows/korvane-<version>-win64.zip. Builds whatever is missing first: the packages of
# scripts/lib/setup-windows.sh and Qt for Windows (scripts/lib/build-qt-windows.sh, kept in a cache folder).
#
#   build-windows.sh [FOLDER]      builds into FOLDER (default: build-windows)
#
# Environment: KORVANE_JOBS (default: 2), and those of scripts/lib/build-qt-windows.sh.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build-windows}"

qt="$(bash "$here/scripts/lib/windows-cmake.sh" "$here" "$build" -DBUILD_TESTING=OFF | tail -n 1)"
nice -n 19 cmake --build "$build" --target korvane --parallel "${KORVANE_JOBS:-2}"

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
bash "$here/scripts/lib/package-windows.sh" "$qt" "$build/src/korvane.exe" "$build/src/korvane.ico" "$version" "$build"
