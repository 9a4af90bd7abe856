#!/usr/bin/env bash
# Configures and builds into build/ (or $KORVANE_BUILD_DIR), everything or only the targets named with
# --target; the other arguments go to CMake's configure step:
#   bash scripts/build.sh                                            everything, tests included
#   bash scripts/build.sh --target korvane                           the program alone
#   KORVANE_BUILD_DIR=build-asan bash scripts/build.sh -DKORVANE_SANITIZE=ON
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${KORVANE_BUILD_DIR:-build}
configure=()
targets=()
while [ $# -gt 0 ]; do
  case $1 in
    --target) targets+=(--target "$2"); shift 2 ;;
    *) configure+=("$1"); shift ;;
  esac
done
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="${KORVANE_BUILD_TYPE:-RelWithDebInfo}" "${configure[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
