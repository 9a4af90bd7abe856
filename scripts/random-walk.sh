#!/usr/bin/env bash
# Installs what it needs, builds the program (scripts/build.sh) and gives it seeded random clicks, keys
# and typing on a virtual X screen for as long as asked, starting it again whenever it ends; stops at the
# first end by a signal, an exit status other than 0 and 255, or a sanitizer's report, printing the seed
# and the last actions.
#   random-walk.sh [ACTIONS [MINUTES]]     (default: 100000 actions, 60 minutes)
# KORVANE_WALK_SEED replays a walk; KORVANE_BUILD_DIR chooses the build, e.g. a sanitizer build:
#   KORVANE_BUILD_DIR=build-asan bash scripts/build.sh -DKORVANE_SANITIZE=ON
#   KORVANE_BUILD_DIR=build-asan bash scripts/random-walk.sh 5000
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/lib/install-packages.sh xvfb xauth openbox xdotool x11-utils imagemagick python3-xlib
bash scripts/build.sh
dir=${KORVANE_BUILD_DIR:-build}
# The sanitizers' settings of the test suite, when the build has them.
if grep -q "KORVANE_SANITIZE:BOOL=ON" "$dir/CMakeCache.txt" 2>/dev/null; then
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0}
fi
exec bash tests/desktop/random_walk.sh "$dir/src/korvane" "${1:-100000}" "${2:-60}"
