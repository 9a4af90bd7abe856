#!/usr/bin/env bash
# Configures a CMake project for 64-bit Windows against Qt for Windows, with Debian's Qt host tools:
#
#   windows-cmake.sh SOURCE_DIR BUILD_DIR [CMAKE_ARGUMENT...]
#
# Builds Qt for Windows first when the cache lacks it (scripts/lib/build-qt-windows.sh). Prints Qt's folder.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source_dir="$1" build_dir="$2"
shift 2

bash "$here/scripts/lib/setup-windows.sh"
qt="$(bash "$here/scripts/lib/build-qt-windows.sh" | tail -n 1)"
cmake -S "$source_dir" -B "$build_dir" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_FIND_ROOT_PATH="$qt" \
  -DCMAKE_PREFIX_PATH="$qt" \
  -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  "$@" >/dev/null
echo "$qt"
